// The pad-lost watch and dialog, and the two developer switches read by the
// same per-tick check.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "src/audio/audio.h"
#include "src/frontend/frontend.h"
#include "src/input/pad_model.h"
#include "src/input/seats.h"
#include "src/ui/glyph_text.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

bool contains(const std::vector<int32_t>& list, int32_t id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// The dialog passes 0 when it opens and 1 when it closes, for music and sounds alike.
void pause_audio(Ui& ui, int32_t mode) {
  if (!ui.audio) return;
  ui.audio->pause_music(mode);
  ui.audio->pause_sounds(mode);
}

void clear_menu_input(Ui& ui) {
  ui.pad = PadState{};
  ui.pointer.pressed = 0;
  ui.pointer.right_click = 0;
  ui.pointer.wheel = 0;
}

// Leaves pad_lost alone. If the dialog closes because the state no longer takes the pause, the
// loss stays on record and the dialog can open again in a later state.
void close_dialog(FrontEnd& fe, Ui& ui) {
  PadLostWatch& w = fe.pad_watch;
  w.pad_lost_forced = false;
  w.pad_dialog_shown = false;
  pause_audio(ui, 1);
  ui_play_sound(ui, 0, 13);
  ui.pad = PadState{};  // the closing press does not reach the screen
}

}  // namespace

void frontend_watch_accept_pad(FrontEnd& fe) {
  PadLostWatch& w = fe.pad_watch;
  w.watched_pad = -1;
  w.pad_lost = false;
  if (!fe.seat_table) return;
  for (const JoinPress& p : fe.seat_table->join_presses) {
    if (!p.accept || seat_device_is_keyboard(p.device)) continue;
    const int32_t id = seat_device_id(p.device);
    // The lowest id among the accepting pads is watched: presses from pads 3 and 1 give 1. It
    // stays -1 when just keyboards joined.
    if (id >= 0 && (w.watched_pad < 0 || id < w.watched_pad)) w.watched_pad = id;
  }
}

bool frontend_pad_lost(const FrontEnd& fe) { return fe.pad_watch.pad_lost; }

void frontend_clear_pad_lost(FrontEnd& fe) {
  fe.pad_watch.watched_pad = -1;
  fe.pad_watch.pad_lost = false;
}

void frontend_check_pads(FrontEnd& fe, Ui& ui) {
  PadLostWatch& w = fe.pad_watch;
  if (!w.switches_read) {
    // Set first, so the environment is read on the first check and not again.
    w.switches_read = true;
    if (const char* songs = std::getenv("KESTRELGRIND_DEV_SONGS"); songs && fe.world) {
      // atoi gives 0 for text that is no number, so the loop then sets nothing.
      const int n = std::min(std::atoi(songs), 78);
      for (int i = 0; i < n; ++i) fe.world->story.songs[i] = 1;
    }
    const char* forced = std::getenv("KESTRELGRIND_DEV_PAD_LOST");
    w.forced_tick = forced ? std::atoi(forced) : -1;
  }
  if (fe.seat_table && !fe.versus) {
    const std::vector<int32_t>& pads = fe.seat_table->connected_pads;
    if (w.watched_pad < 0 || contains(pads, w.watched_pad)) {
      w.pad_lost = false;
    } else if (!w.pad_lost) {
      w.pad_lost = true;
      // Kept so that a pad that was already there does not take over. Watching 1 with 0 also
      // connected saves {0}; pad 0 is then passed over, but a new pad 2 is taken.
      w.pads_at_loss = pads;
    } else {
      for (int32_t id : pads) {
        if (contains(w.pads_at_loss, id)) continue;
        w.watched_pad = id;  // a pad plugged in since takes over
        w.pad_lost = false;
        break;
      }
    }
  }
  // The cast turns a negative state into a large number, so one test covers both ends and row 0
  // stands in.
  const StateInfo& row = fe.states[static_cast<uint32_t>(fe.current) < kStateCount ? fe.current : 0];
  if (!w.pad_dialog_shown) {
    // Latched, because the tick matches once while the dialog may have to wait for a state that
    // allows it.
    if (!w.pad_lost_forced) w.pad_lost_forced = fe.tick == w.forced_tick;
    if (!w.pad_lost_forced && !w.pad_lost) return;
    // The loss is not dropped here, so the dialog opens on a later tick when the state takes the
    // pause and no fade runs.
    if (fe.versus || row.pad_pause != 1 || ui.fade_state != 0) return;
    w.pad_dialog_shown = true;
    pause_audio(ui, 0);
    ui_play_sound(ui, 0, 13);
    return;
  }
  const bool accept = input_pad_accept_pressed(ui.pad);
  bool close = true;
  if (input_pad_start_pressed(ui.pad)) {
    if (w.pad_lost) frontend_clear_pad_lost(fe);
  } else if (!w.pad_lost) {
    // The pad is back, so the dialog closes by itself, unless it was forced; then it waits for an
    // accept.
    close = accept || !w.pad_lost_forced;
  } else if (accept) {
    frontend_clear_pad_lost(fe);
  } else {
    close = false;
  }
  // A dialog that stays, forced or not, holds the input only while the
  // state still takes the pause.
  if (!close && row.pad_pause == 1)
    clear_menu_input(ui);
  else
    close_dialog(fe, ui);
}

void frontend_pad_lost_step(FrontEnd& fe, Ui& ui) {
  if (fe.pad_watch.pad_dialog_shown) frontend_pad_lost_dialog(fe, ui, false);
}

std::string frontend_pad_lost_digit(uint32_t m, bool name_seats) {
  int seat = 1;
  // The lowest set bit decides: a mask of 6 gives seat 2, and 8 gives seat 4. An empty mask keeps
  // seat 1.
  if (name_seats && m != 0 && !(m & 1)) seat = (m & 2) ? 2 : (m & 4) ? 3 : 4;
  std::string s = "\xEF\xBC";
  s += static_cast<char>(0x90 + seat);
  return s;
}

void frontend_pad_lost_dialog(FrontEnd& fe, Ui& ui, bool name_seats) {
  PadLostWatch& w = fe.pad_watch;
  if (!w.box.loaded) {
    // Once a run, also when the row is missing.
    ui_message_box_from_table(w.box, ui, "pause", "pad_missing_boxes", 0);
    w.box.loaded = true;
  }
  w.digit = frontend_pad_lost_digit(fe.missing_seats, name_seats);
  std::string text;
  ui_game_text(text, ui, "str.25b358");
  text += w.digit + "\xE3\x80\x80";
  for (GlyphText& line : w.box.lines) line.clear();
  ui_text_to_glyphs(w.box.lines[2], ui, text);
  ui_text_to_glyphs(w.box.lines[3], ui, "\xE3\x80\x80");
  if (name_seats) {
    std::string seats;
    ui_game_text(seats, ui, "str.25b278");
    ui_text_to_glyphs(w.box.lines[4], ui, seats);
  }
  // A gap in the ticks means a new showing, so the box starts over: drawn at 100, it goes on at
  // 101 but resets at 105. The test must come before drawn_tick is updated.
  w.box_reset = w.drawn_tick != fe.tick - 1;
  if (w.box_reset) ui_message_box_reset(w.box);
  w.drawn_tick = fe.tick;
  ui.draw_message_box(w.box);
}

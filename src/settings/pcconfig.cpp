/*
 * Ties PC CONFIG to the pause: it draws and steers the extra pause entries, runs the overlay they
 * open, and passes window events on to the page that wants them. An accepted entry opens the
 * overlay or the bug-report form, and while either is up the entries neither act nor draw. The
 * input is blanked once it has been acted on, so call order within a tick matters. Fight music and
 * the edited playlist are handled here too, through the links fetched from the front end.
 */
#include "src/settings/pcconfig.h"

#include <algorithm>
#include <cstring>

#include "src/input/pad_model.h"
#include "src/settings/pcconfig_binds.h"
#include "src/settings/pcconfig_calibration.h"
#include "src/settings/pcconfig_music.h"
#include "src/settings/pcconfig_screen.h"
#include "src/world/pad_ops.h"
#include "src/reports/report_screen.h"
#include "src/reports/reports.h"
#include "src/story/music.h"
#include "src/story/town_battle.h"
#include "src/world/pad.h"
#include "src/world/world.h"
#include "src/ui/anchors.h"
#include "src/ui/glyph_text.h"
#include "src/ui/ui_kit.h"

// The bug report counts only while its service is available, so this can change between calls: 4
// entries with it, 3 without.
int pcconfig_pause_entry_count() { return 3 + (report_service_available() ? 1 : 0); }

namespace {
constexpr int32_t kStatePcConfigScreen = 160;  // whose anchor screen PC CONFIG draws on
}  // namespace

UiRect pcconfig_pause_entry_box(int entry, bool one_column) {
  // Both layouts are centred on a 640 wide screen: one column starts at (640 - 192) / 2 = 224. In
  // two columns entry 3 is column 1 of row 1, at (326, 300).
  if (one_column) return pcconfig_button_box(224, static_cast<float>(300 + 42 * entry));
  return pcconfig_button_box(static_cast<float>(122 + 204 * (entry % 2)), static_cast<float>(258 + 42 * (entry / 2)));
}

void pcconfig_draw_options_entry(FrontEnd& fe, Ui& ui, float x, float y, bool lit, int32_t layer, uint32_t flags) {
  PcArt& art = frontend_pcconfig_screen_links(fe).art;
  pcconfig_load_art(art, ui);
  pcconfig_draw_button(ui, art, "PC CONFIG", x, y, lit, static_cast<uint32_t>(layer), flags);
}

namespace {

constexpr int32_t kCueMove = 3, kCueAccept = 5;
constexpr uint32_t kEntryLayer = 4099;
// The index is the entry number pcconfig_activate_pause_entry switches on, so the orders must
// agree. The bug report stands last so that leaving it out renumbers nothing.
const char* const kEntryNames[4] = {"OPTIONS", "PC CONFIG", "MUSIC", "REPORT A BUG"};

// The press that opened something is used up: no other screen sees it.
void use_up_press(Ui& ui) {
  ui.pad = PadState{};
  ui.pointer.pressed = 0;
}

// Runs `body` with the Ui and its pointer on state 160's anchor screen.
template <class F>
void on_pcconfig_screen(Ui& ui, F body) {
  // Both screens are kept and put back, so whatever runs after the body finds the pause's own
  // again.
  const AnchorScreen* kept = ui.current_screen;
  const AnchorScreen* kept_pointer = ui.pointer.screen;
  const AnchorScreen* own = ui_find_anchor_screen(ui.anchor_screens, kStatePcConfigScreen, nullptr);
  ui.current_screen = own;
  ui.pointer.screen = own;
  body();
  ui.current_screen = kept;
  ui.pointer.screen = kept_pointer;
}

// A selected value outside 0..count - 1 lights no button.
void draw_entries(FrontEnd& fe, Ui& ui, const UiRect* boxes, int32_t count, int32_t selected) {
  PcArt& art = frontend_pcconfig_screen_links(fe).art;
  pcconfig_load_art(art, ui);
  on_pcconfig_screen(ui, [&] {
    for (int32_t k = 0; k < count; ++k) {
      const bool lit = k == selected;
      pcconfig_draw_button(ui, art, kEntryNames[k], boxes[k].x0, boxes[k].y0, lit, kEntryLayer,
                           kUiCentreBySource | (lit ? kUiSoftPulse : 0u));
    }
  });
}

}  // namespace

void pcconfig_update_overlay(FrontEnd& fe, Ui& ui) {
  const PcConfigLinks links = frontend_pcconfig_links(fe);
  if (!links.overlay_open) return;
  // The overlay lives only over a paused fight; once that ends or resumes, it closes without a
  // last update.
  if (!links.fight_running || !links.fight_paused) {
    pcconfig_close_overlay(fe, ui);
    return;
  }
  // Any joined versus player may drive the overlay, unless the bug-report
  // form has the pad.
  if (links.versus && report_screen_state(fe) == 0) ui.pad = town_merge_vs_seat_pads(fe, ui);
  on_pcconfig_screen(ui, [&] {
    pcconfig_run_options(fe, ui);
    // The options step may close the overlay, so the flag is looked at again before drawing.
    if (links.overlay_open) pcconfig_draw_screen(fe, ui, true);
  });
  // The pause under the overlay sees no input this tick.
  use_up_press(ui);
  ui.pointer.right_click = 0;
  ui.pointer.released = 0;
  ui.pointer.wheel = 0;
}

void pcconfig_update_fight_music(FrontEnd& fe, Ui& ui) {
  const PcConfigLinks links = frontend_pcconfig_links(fe);
  // The story, lineup and profile are read from the world; without one the step is left out.
  if (!links.world) return;
  World& w = *links.world;
  const int32_t slot = story_slot_of_area(w.story.area_selected);
  const int32_t mode = music_effective_fight_mode(w.story, links.fight_music);
  music_fight_music_step(links.jukebox, ui, w.story, music_fight_block(links.jukebox, w.profile), w.story.lineup[slot],
                         mode);
}

void pcconfig_commit_playlist(FrontEnd& fe) {
  const PcConfigLinks links = frontend_pcconfig_links(fe);
  Jukebox& j = links.jukebox;
  if (!j.fight_edit_active) return;
  // Cleared first, so the edit ends whichever way the function returns and a second call does
  // nothing. Without a world the edited copy is dropped.
  j.fight_edit_active = 0;
  if (!links.world) return;
  MusicBlock& kept = links.world->profile.music;
  // An unchanged playlist is left alone, which spares the jukebox a refresh.
  if (std::memcmp(&kept, &j.fight_edit_copy, sizeof kept) == 0) return;
  kept = j.fight_edit_copy;
  music_jukebox_refresh(j, links.world->story, kept);
}

void pcconfig_pause_entries_update(FrontEnd& fe, Ui& ui, bool one_column) {
  const PcConfigLinks links = frontend_pcconfig_links(fe);
  if (links.overlay_open || report_screen_state(fe) != 0) return;
  // The boxes and names hold four entries, so the count may not pass that.
  const int32_t count = std::min(pcconfig_pause_entry_count(), 4);
  UiRect boxes[4];
  for (int32_t i = 0; i < count; ++i) boxes[i] = pcconfig_pause_entry_box(i, one_column);
  // A reference into the links: writing it moves the cursor kept between ticks.
  int32_t& cursor = links.pause_cursor;
  if (!one_column) {
    int row = cursor / 2, column = cursor % 2;
    const int dr = input_pad_step_cursor(ui.pad, row, 0, 2, 18);
    const int dc = input_pad_step_cursor(ui.pad, column, 0, 2, 19);
    if (dr != 0 || dc != 0) {
      // With 3 entries the grid's last cell is empty and falls back to entry 2. Down from entry 1
      // gives 3, cut to 2; right from entry 2 also gives 3, cut to 2, which is no move and makes
      // no sound.
      const int32_t moved = std::min(row * 2 + column, count - 1);
      if (moved != cursor) {
        cursor = moved;
        ui_play_sound(ui, 0, kCueMove);
        pcconfig_idle_reset(ui);
      }
    } else {
      // Works on a clamped copy, so the kept cursor changes only when a step is reported.
      int c = std::clamp(cursor, 0, count - 1);
      if (frontend_pcconfig_screen_links(fe).step_cursor(ui, c, 0, count, 64, 0, kCueMove, boxes) != 0) cursor = c;
    }
    // The count may have shrunk since the last tick: cursor 3 becomes 2 when the bug report goes,
    // which keeps the box lookup in range.
    cursor = std::clamp(cursor, 0, count - 1);
    if (pcconfig_pause_entry_hit(ui, boxes[cursor])) {
      pcconfig_activate_pause_entry(fe, ui, cursor);
      return;
    }
  }
  // The back button reports a bug from any pause.
  if (input_pad_back_pressed(ui.pad) && report_service_available()) {
    ui_play_sound(ui, 0, kCueAccept);
    report_screen_open(fe, true);
    use_up_press(ui);
    return;
  }
  // In one column the cursor is only read here: positions 0 and 1 light none of these buttons, and
  // 2 lights the first.
  draw_entries(fe, ui, boxes, count, one_column ? cursor - 2 : cursor);
}

// A counts wherever the pointer is, so pass the box of the entry the cursor is on; a pointer press
// counts only inside it.
bool pcconfig_pause_entry_hit(Ui& ui, const UiRect& box) {
  return (ui.pad.pressed & kPadA) != 0 || (ui.pointer.pressed && ui.pointer.over_rect(box));
}

void pcconfig_activate_pause_entry(FrontEnd& fe, Ui& ui, int entry) {
  ui_play_sound(ui, 0, kCueAccept);
  switch (entry) {
    case 0:
      pcconfig_open_overlay(fe, ui, kPcPageOptions);
      break;
    case 1:
      pcconfig_open_overlay(fe, ui, kPcPageScreen);
      break;
    case 2:
      pcconfig_open_overlay(fe, ui, kPcPageMusic);
      // The links are fetched anew after the open, and music mode is entered only if the overlay
      // really is open.
      if (frontend_pcconfig_links(fe).overlay_open) pcconfig_enter_music_mode(fe, ui, false);
      break;
    default:
      report_screen_open(fe, true);
      break;
  }
  // Comes after the opening, so the same press can't also act on what was just opened.
  use_up_press(ui);
}

// True tells the caller the event was taken. During calibration the binds never see one, so a
// press meant for the calibration can't change a bind.
bool pcconfig_handle_event(FrontEnd& fe, Ui& ui, const SDL_Event& event) {
  // The pad calibration page takes every event while it runs.
  if (frontend_pcconfig_screen_links(fe).screen.calibrating) {
    pcconfig_reset_calibration_event(fe, ui, event);
    return true;
  }
  return pcconfig_binds_event(fe, ui, event);
}

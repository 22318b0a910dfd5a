// The load menu, the new game's slot check and the pass-through after them.
#include "src/frontend/save_load.h"

#include "src/frontend/frontend.h"
#include "src/frontend/screens_internal.h"
#include "src/saves/save_slots.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

using screens::half_second;
using screens::held_black;

// Drives three screens on one shared SaveSlots view: a menu that loads one of three slots, a check
// that warns of unreadable slots, and a step that only fades out and forwards an exit code.
// save_screens_enter has to run before their updates, which read the state it stores or scan into
// the view it clears. Each update moves a phase or mode forward, waits until the screen is held
// black and only then writes fe.exit_code. In the load menu, slot_list_input changes the focus and
// save_load_draw picks what to show from it.
constexpr int32_t kFocusPanel = 0, kFocusExit = 1, kFocusLoaded = 2, kFocusQuestion = 4;

bool any_unreadable(const SaveSlots& slots) {
  for (uint8_t s : slots.status)
    if (s == kSaveUnreadable) return true;
  return false;
}

void open_box(SaveSlots& slots, Ui& ui, const char* table, int32_t row) {
  ui_message_box_from_table(slots.box, ui, "save", table, row);
  ui_message_box_reset(slots.box);
  slots.box_open = true;
}

void draw_slot_row(Ui& ui, int32_t row, uint32_t extra_flags) {
  const SpriteSlot* s = ui_table_sprite(ui, "save", "save_menu_slot_sprites", row);
  if (!s || s->sprite < 0) return;
  // Works on a copy so that the extra flags stay out of the layout table's own row.
  SpriteSlot copy = *s;
  copy.flags |= extra_flags;
  ui.draw_sprite_entry(copy);
}

// Installs the chosen slot and shows the loaded notice.
void load_chosen(FrontEnd& fe, Ui& ui) {
  SaveSlots& slots = fe.save_slots;
  save_apply_slot(fe, ui, slots.cursor, slots.images[slots.cursor]);
  open_box(slots, ui, "save_load_boxes", 0);
  fe.screen.record<LoadMenuScreen>().focus = kFocusLoaded;
}

// Moves the cursor first, then tests accept against the rectangle of whatever now has the focus,
// and looks at cancel only if there was no accept, so one update never acts on both.
void slot_list_input(FrontEnd& fe, Ui& ui) {
  ScreenRecord& s = fe.screen;
  LoadMenuScreen& m = s.record<LoadMenuScreen>();
  SaveSlots& slots = fe.save_slots;
  const bool from_title = s.previous == 21;
  UiRect areas[2];
  ui_sprite_rect(areas[0], ui, 2313, 256, 107, false);
  ui_sprite_rect(areas[1], ui, 2323, 400, 318, false);
  UiRect choices[2];
  ui_message_box_choice_rects(ui, slots.box, choices);
  UiRect ok;
  ui_message_box_ok_rect(ok, ui, slots.box);

  if (m.focus == kFocusQuestion) {
    frontend_menu_step_cursor(ui, slots.choice, 0, 2, 23, 0, 4, slots.box.done ? choices : nullptr);
  } else if (m.focus == kFocusPanel || m.focus == kFocusExit) {
    int moved = 0;
    if (m.focus == kFocusPanel) moved = frontend_menu_step_cursor(ui, slots.cursor, 0, 3, 23, 0, 4, nullptr);
    // Focus is stepped only if the slot cursor stayed put, so one press can't change both. The
    // range of two fits because the panel is 0 and the exit 1, the same order as in areas.
    if (moved == 0) frontend_menu_step_cursor(ui, m.focus, 0, 2, 22, 0, 3, areas);
  }

  const UiRect* hit = m.focus == kFocusPanel    ? &areas[0]
                      : m.focus == kFocusExit   ? &areas[1]
                      : m.focus == kFocusLoaded ? &ok
                                                : &choices[slots.choice == 0 ? 0 : 1];
  if (frontend_menu_accept(ui, hit)) {
    ui_play_sound(ui, 0, 5);
    switch (m.focus) {
      case kFocusPanel:
        // An unused slot swallows the accept: the sound has played, but neither a box nor a load
        // follows.
        if (!save_slot_used(slots, slots.cursor)) break;
        if (from_title) {
          load_chosen(fe, ui);
        } else {
          open_box(slots, ui, "save_load_boxes", 3);
          m.focus = kFocusQuestion;
          // Answer 1 is the one that goes back to the panel, so a repeated accept loads nothing.
          slots.choice = 1;
        }
        break;
      case kFocusExit:
        ui.fade_out(half_second(ui), 0);
        s.phase = 4;
        break;
      case kFocusQuestion:
        if (slots.choice == 1)
          m.focus = kFocusPanel;
        else
          load_chosen(fe, ui);
        break;
      case kFocusLoaded:
        // From state 21 a load leaves with 2, while the exit button keeps the 1 set in phase 1;
        // from elsewhere both leave with 0.
        m.pending_exit = from_title ? 2 : 0;
        ui.fade_out(half_second(ui), 0);
        s.phase = 4;
        break;
      default:
        break;
    }
    return;
  }
  if (!frontend_menu_cancel(ui)) return;
  // Cancel doesn't close the question, it only moves to answer 1, which still has to be accepted.
  // From the panel it likewise only moves to the exit button, and in the other focuses it does
  // nothing.
  if (m.focus == kFocusQuestion) {
    slots.choice = 1;
    ui_play_sound(ui, 0, 4);
  } else if (m.focus == kFocusPanel) {
    m.focus = kFocusExit;
    ui_play_sound(ui, 0, 3);
  }
}

}  // namespace

// A scan resets every slot that did not load, so the valid images are the
// used slots.
int32_t save_load_choose_slot(const SaveSlots& slots) { return save_newest_slot(slots.images, 3); }

void save_screens_enter(FrontEnd& fe, Ui&) {
  fe.screen.previous = fe.previous;
  // Replacing the whole view drops the images and box of an earlier visit; entered_from has to be
  // set after this or it would be lost.
  fe.save_slots = SaveSlots{};
  fe.save_slots.entered_from = fe.previous;
}

void save_load_draw(FrontEnd& fe, Ui& ui) {
  LoadMenuScreen& m = fe.screen.record<LoadMenuScreen>();
  SaveSlots& slots = fe.save_slots;
  ui.draw_ticker(m.help, 0xFFF0F0F0u, 263);
  screens::draw_table_list(ui, "save", "save_load_sprites");
  if (fe.screen.previous != 21 && fe.world) {
    ui_draw_day_counter(ui, *fe.world, 264);
    ui_draw_money_counter(ui, *fe.world, 264);
  }
  if (m.mode == 2) {
    if (m.focus != kFocusExit) {
      save_draw_slot_details(fe, ui, slots);
      draw_slot_row(ui, 1, m.focus == kFocusPanel ? static_cast<uint32_t>(kUiSoftPulse) : 0u);
    }
    draw_slot_row(ui, 0, 0);
    if (m.focus == kFocusExit) draw_slot_row(ui, 2, 0);
    draw_slot_row(ui, 3, 0);
    if (m.focus == kFocusQuestion) ui.draw_message_box_choice(slots.box, slots.choice == 1);
    if (m.focus == kFocusLoaded) ui.draw_message_box_ok(slots.box);
  } else {
    ui.draw_message_box_ok(slots.box);
  }
  ui_timeline_draw(ui, m.meter);
  ui_music_ticker_draw(ui, m.music);
}

void save_load_update(FrontEnd& fe, Ui& ui) {
  ScreenRecord& s = fe.screen;
  LoadMenuScreen& m = s.record<LoadMenuScreen>();
  SaveSlots& slots = fe.save_slots;
  switch (s.phase) {
    case 0:
      s.phase = 1;
      return;
    case 1: {
      ui.use_texture_set(1665, -1);
      ui.use_texture_set(1680, -1);
      ui_timeline_open(ui, m.meter, "level_meter_a");
      m.focus = kFocusPanel;
      std::string help;
      ui_table_string(help, ui, "save", "save_load_help_lines", 0);
      ui_ticker_set(ui, m.help, 0, 72, help, 0, 0, 640, 480);
      ui.play_music(12, true);
      ui_music_ticker_start(ui, m.music, 0, 419, 23);
      m.pending_exit = s.previous == 21 ? 1 : 0;
      save_scan_slots(fe, slots);
      // One usable slot is enough for the list: with one good and two unreadable slots the mode is
      // 2 and no warning opens. The warning needs no usable slot and at least one unreadable;
      // three unused slots give mode 0.
      const int32_t best = save_load_choose_slot(slots);
      if (best >= 0) {
        m.mode = 2;
        slots.cursor = best;
      } else if (any_unreadable(slots)) {
        open_box(slots, ui, "save_dialogs", s.previous == 21 ? 2 : 3);
        m.mode = 1;
      } else {
        open_box(slots, ui, "save_load_boxes", 2);
        m.mode = 0;
      }
      ui.fade_in(half_second(ui));
      s.phase = 2;
      return;
    }
    case 2:
      save_load_draw(fe, ui);
      if (screens::fade_idle(ui)) s.phase = 3;
      return;
    case 3:
      if (m.mode == 2) {
        slot_list_input(fe, ui);
      } else {
        UiRect ok;
        ui_message_box_ok_rect(ok, ui, slots.box);
        if (frontend_menu_accept(ui, &ok)) {
          ui_play_sound(ui, 0, 5);
          ui.fade_out(half_second(ui), 0);
          s.phase = 4;
        }
      }
      save_load_draw(fe, ui);
      return;
    case 4:
      save_load_draw(fe, ui);
      if (held_black(ui)) {
        fe.exit_code = m.pending_exit;
        s.phase = 5;
      }
      return;
    default:
      save_load_draw(fe, ui);
      return;
  }
}

void save_load_leave(FrontEnd&, Ui& ui) { ui_stop_music(ui); }

void records_check_update(FrontEnd& fe, Ui& ui) {
  ScreenRecord& s = fe.screen;
  LoadMenuScreen& m = s.record<LoadMenuScreen>();
  SaveSlots& slots = fe.save_slots;
  if (s.phase == 0) {
    m.mode = 0;
    m.pending_exit = 0;
    ui.use_texture_set(1680, -1);
    s.phase = 1;
    return;
  }
  switch (m.mode) {
    case 0:
      save_scan_slots(fe, slots);
      if (any_unreadable(slots)) {
        open_box(slots, ui, "save_dialogs", 1);
        ui.fade_in(half_second(ui));
        m.mode = 4;
      } else {
        // No fade is started here, so mode 5 passes at once if the screen is already held black
        // and otherwise waits until it is.
        m.mode = 5;
      }
      break;
    case 4: {
      ui.draw_message_box_ok(slots.box);
      UiRect ok;
      ui_message_box_ok_rect(ok, ui, slots.box);
      if (frontend_menu_accept(ui, &ok)) {
        ui_play_sound(ui, 0, 5);
        ui.fade_out(half_second(ui), 0);
        m.mode = 5;
      }
      break;
    }
    case 5:
      if (held_black(ui)) {
        fe.exit_code = 0;
        m.mode = 6;
      }
      break;
    default:
      break;
  }
}

void save_files_update(FrontEnd& fe, Ui& ui) {
  ScreenRecord& s = fe.screen;
  LoadMenuScreen& m = s.record<LoadMenuScreen>();
  if (s.phase == 0) {
    // talk_state_update takes its update count as frame_counter minus blink_base, so making the
    // two equal restarts that count at zero.
    ui.blink_base = ui.frame_counter;
    m.mode = 0;
    // Coming from the load menu, state 17, leaves with 1 and any other way in with 0; the code is
    // settled now and handed over once the fade has ended in black.
    m.pending_exit = s.previous == 17 ? 1 : 0;
    ui.use_texture_set(1680, -1);
    s.phase = 1;
    return;
  }
  switch (m.mode) {
    case 0:
      ui.fade_out(half_second(ui), 0);
      m.mode = 4;
      break;
    case 4:
      if (held_black(ui)) {
        fe.exit_code = m.pending_exit;
        m.mode = 5;
      }
      break;
    default:
      break;
  }
}

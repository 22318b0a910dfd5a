/*
 * Runs the save screen as steps kept in links.step: 0 sets up, 1 waits for the fade-in, 2 takes
 * input, 3 waits for the fade-out and hands over the result, and 4 only draws. During step 2
 * slots.mode picks the handler: choosing a slot, the exit button, the overwrite question, or the
 * box that tells how a save went. The handlers change the shared SaveSlots, and the drawing that
 * follows shows the new state in the same frame. save_menu_enter() must have reset those slots
 * before the first update.
 */
#include "src/saves/save_menu.h"

#include <string>

#include "platform/fs.h"
#include "src/saves/save_slots.h"
#include "src/saves/saves.h"
#include "src/ui/layouts.h"
#include "src/ui/menu_anims.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

// Values of slots.mode. The first two also serve as cursor positions in step_mode() and as indexes
// into its areas, so they must stay 0 and 1.
constexpr int32_t kChoosing = 0, kExitFocus = 1, kQuestion = 2, kSaved = 3, kFailed = 4;

// Half the cadence, cut to a whole number: 25 gives 12.
float half_second(const Ui& ui) { return static_cast<float>(static_cast<int32_t>(ui.cadence * 0.5)); }

// A box of "save_menu_boxes" (0 the question, 1 failed, 2 saved), closed so
// that it opens with its animation.
void open_box(SaveSlots& slots, Ui& ui, int32_t layer) {
  ui_message_box_from_table(slots.box, ui, "save", "save_menu_boxes", layer);
  ui_message_box_reset(slots.box);
  slots.box_open = true;
}

// A row of "save_menu_slot_sprites" as the table has it.
void draw_slot_row(Ui& ui, int32_t row) {
  const SpriteSlot* s = ui_table_sprite(ui, "save", "save_menu_slot_sprites", row);
  // A missing row or a negative sprite draws nothing.
  if (s && s->sprite >= 0) ui.draw_sprite_entry(*s);
}

// Row 1, the slot frame: it pulses while the player chooses a slot.
void draw_slot_frame(Ui& ui, bool pulse) {
  const SpriteSlot* s = ui_table_sprite(ui, "save", "save_menu_slot_sprites", 1);
  if (!s || s->sprite < 0) return;
  // The table's entry is const, so the flag is changed on a copy. It is set or cleared explicitly,
  // whatever the table says.
  SpriteSlot copy = *s;
  const auto flag = static_cast<uint32_t>(kUiSoftPulse);
  copy.flags = pulse ? copy.flags | flag : copy.flags & ~flag;
  ui.draw_sprite_entry(copy);
}

// The slot panel (mode 0) and the exit button (mode 1) as pointer areas.
void mode_areas(const Ui& ui, UiRect areas[2]) {
  ui_sprite_rect(areas[0], ui, 2313, 256, 107, false);
  ui_sprite_rect(areas[1], ui, 2323, 400, 318, false);
}

// Between the slot panel and the exit button.
void step_mode(Ui& ui, SaveSlots& slots, const UiRect areas[2]) {
  frontend_menu_step_cursor(ui, slots.mode, 0, 2, 22, 0, 3, areas);
}

// Handles the slot panel. An empty slot is saved to at once, while any other status leads to the
// question first.
void choosing(FrontEnd& fe, Ui& ui, SaveSlots& slots) {
  UiRect areas[2];
  mode_areas(ui, areas);
  // The move to the exit button is tried only when the slot cursor's step returned 0, so one input
  // doesn't do both.
  if (frontend_menu_step_cursor(ui, slots.cursor, 0, 3, 23, 0, 4, nullptr) == 0) step_mode(ui, slots, areas);
  // The line above may have moved to the exit button; an accept in the same frame must not then
  // save.
  if (slots.mode != kChoosing) return;
  if (frontend_menu_accept(ui, &areas[0])) {
    ui_play_sound(ui, 0, 5);
    if (slots.status[slots.cursor] == kSaveNoFile) {
      save_to_slot(fe, ui);
    } else {
      open_box(slots, ui, 0);
      slots.mode = kQuestion;
      // The question starts on 1, the choice that doesn't save, so a hasty second press overwrites
      // nothing.
      slots.choice = 1;
    }
  } else if (frontend_menu_cancel(ui)) {
    // Cancel only moves to the exit button; leaving takes an accept there.
    slots.mode = kExitFocus;
    ui_play_sound(ui, 0, 3);
  }
}

void exit_focus(Ui& ui, SaveMenuLinks& links) {
  SaveSlots& slots = links.slots;
  UiRect areas[2];
  mode_areas(ui, areas);
  step_mode(ui, slots, areas);
  // The step above may have gone back to the slots, and then the accept isn't for this button.
  if (slots.mode != kExitFocus || !frontend_menu_accept(ui, &areas[1])) return;
  ui_play_sound(ui, 0, 5);
  slots.result = 0;
  ui.fade_out(half_second(ui), 0);
  // Ends the input. The result waits in slots until step 3 sees the fade finished.
  links.step = 3;
}

// Choice 0 overwrites the slot, and 1 goes back to choosing.
void question(FrontEnd& fe, Ui& ui, SaveSlots& slots) {
  UiRect choices[2];
  ui_message_box_choice_rects(ui, slots.box, choices);
  // The pointer areas are passed only once the box's done flag is set; before that the cursor gets
  // none.
  frontend_menu_step_cursor(ui, slots.choice, 0, 2, 23, 0, 4, slots.box.done ? choices : nullptr);
  if (frontend_menu_accept(ui, &choices[slots.choice == 0 ? 0 : 1])) {
    ui_play_sound(ui, 0, 5);
    if (slots.choice == 0)
      save_to_slot(fe, ui);
    else
      slots.mode = kChoosing;
  } else if (frontend_menu_cancel(ui)) {
    // Cancel only moves the cursor to 1; the box stays until a choice is accepted.
    slots.choice = 1;
    ui_play_sound(ui, 0, 4);
  }
}

// Serves both the saved and the failed box; either one leads back to choosing, so a failed save
// can be tried again.
void confirm_box(FrontEnd& fe, Ui& ui, SaveSlots& slots) {
  UiRect ok;
  ui_message_box_ok_rect(ok, ui, slots.box);
  if (!frontend_menu_accept(ui, &ok)) return;
  ui_play_sound(ui, 0, 5);
  // The slot becomes the current one only after a save that worked, once the player confirms it. A
  // failed save leaves the earlier slot in place.
  if (slots.mode == kSaved) frontend_save_links(fe).current_slot = slots.cursor;
  slots.mode = kChoosing;
}

void set_up(FrontEnd& fe, Ui& ui, SaveMenuLinks& links) {
  SaveSlots& slots = links.slots;
  ui.use_texture_set(1665, -1);
  ui.use_texture_set(1680, -1);
  // The start-up load takes any slot whose file loads; the menu shows 0..2.
  const int32_t current = frontend_save_links(fe).current_slot;
  // A current slot outside the menu, such as 5 or -1, puts the cursor on the first row.
  slots.cursor = current >= 0 && current <= 2 ? current : 0;
  slots.mode = kChoosing;
  slots.choice = 1;
  ui_timeline_open(ui, links.screen.meter, "level_meter_a");
  ui.play_music(12, true);
  ui_music_ticker_start(ui, links.screen.music, 0, 419, 23);
  std::string help;
  ui_table_string(help, ui, "save", "save_menu_help_lines", 0);
  ui_ticker_set(ui, links.screen.help, 0, 72, help, 0, 0, 640, 480);
  // Scanned before input is taken, because choosing() goes by slots.status.
  save_scan_slots(fe, slots);
  slots.phase = 2;
  ui.fade_in(half_second(ui));
  links.step = 1;
}

}  // namespace

void save_menu_enter(FrontEnd& fe, Ui&) {
  SaveMenuLinks links = frontend_save_menu_links(fe);
  // A fresh SaveSlots drops the cursor, box and result of an earlier visit.
  links.slots = SaveSlots{};
  links.slots.entered_from = links.previous;
}

void save_menu_update(FrontEnd& fe, Ui& ui) {
  SaveMenuLinks links = frontend_save_menu_links(fe);
  SaveSlots& slots = links.slots;
  switch (links.step) {
    case 0:
      set_up(fe, ui, links);
      // Nothing is drawn in the set-up frame.
      return;
    case 1:
      save_menu_draw(fe, ui);
      // Input is taken only after the fade-in has ended.
      if (ui.fade_state == 0) links.step = 2;
      return;
    case 2:
      switch (slots.mode) {
        case kChoosing:
          choosing(fe, ui, slots);
          break;
        case kExitFocus:
          exit_focus(ui, links);
          break;
        case kQuestion:
          question(fe, ui, slots);
          break;
        // Takes in kSaved and kFailed.
        default:
          confirm_box(fe, ui, slots);
          break;
      }
      save_menu_draw(fe, ui);
      return;
    case 3:
      save_menu_draw(fe, ui);
      if (ui.fade_state == 2) {
        // Handed over only when the screen has faded out, so the result doesn't show before that.
        links.menu_result = slots.result;
        links.step = 4;
      }
      return;
    default:
      save_menu_draw(fe, ui);
      return;
  }
}

void save_menu_leave(FrontEnd&, Ui& ui) { ui_stop_music(ui); }

// Draws from the current state. With the exit button in focus, the slot details and the frame are
// left out and row 2 is drawn instead.
void save_menu_draw(FrontEnd& fe, Ui& ui) {
  SaveMenuLinks links = frontend_save_menu_links(fe);
  SaveSlots& slots = links.slots;
  save_draw_sprite_list(ui, "save_menu_sprites");
  ui.draw_ticker(links.screen.help, 0xFFF0F0F0u, 263);
  if (slots.mode != kExitFocus) save_draw_slot_details(fe, ui, slots);
  // Without a world there is no day or money to show, so both counters are left out.
  if (const World* world = frontend_save_links(fe).world) {
    ui_draw_day_counter(ui, *world, 264);
    ui_draw_money_counter(ui, *world, 264);
  }
  if (slots.mode != kExitFocus) draw_slot_frame(ui, slots.mode == kChoosing);
  draw_slot_row(ui, 0);
  if (slots.mode == kExitFocus) draw_slot_row(ui, 2);
  draw_slot_row(ui, 3);
  if (slots.mode == kSaved || slots.mode == kFailed) ui.draw_message_box_ok(slots.box);
  if (slots.mode == kQuestion) ui.draw_message_box_choice(slots.box, slots.choice == 1);
  ui_timeline_draw(ui, links.screen.meter);
  ui_music_ticker_draw(ui, links.screen.music);
}

// Writes the slot under the cursor and opens the box that tells the outcome; the mode set here
// sends the next update to confirm_box(). Having no world or no options counts as a failed save
// with its own error text.
void save_to_slot(FrontEnd& fe, Ui& ui) {
  const SaveGameLinks game = frontend_save_links(fe);
  SaveSlots& slots = frontend_save_menu_links(fe).slots;
  std::string error;
  bool saved = false;
  if (game.world && game.game_options) {
    saved = save_write_slot(game.save_store, slots.cursor, *game.world, *game.game_options, error);
  } else {
    error = "can't write " + save_slot_path(game.save_store, slots.cursor);
  }
  if (saved) {
    // Scanned again, so the details show the new file and another accept on this slot asks before
    // overwriting.
    save_scan_slots(fe, slots);
    open_box(slots, ui, 2);
    slots.mode = kSaved;
  } else {
    // The number is the cursor's, so the first slot is reported as 0.
    platform_report("save: slot " + std::to_string(slots.cursor) + ": " + error);
    open_box(slots, ui, 1);
    slots.mode = kFailed;
  }
}

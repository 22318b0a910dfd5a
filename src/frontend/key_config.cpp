/*
 * Runs two option screens as phase machines on the shared `fe.screen.phase`: set up, fade in, take
 * input, fade out, then idle with the exit code set. Key configuration copies the profile's
 * buttons into a working record, edits and draws only that copy, and writes it to the profile and
 * seat 0 in its leave step. Screen adjust instead writes each new shift straight into the game
 * options and keeps the entry values so that a no can put them back. Each update also does the
 * drawing, so the set-up phase has to run first to load the tables the draw code reads.
 */
#include "src/frontend/key_config.h"

#include "src/frontend/frontend.h"
#include "src/frontend/options.h"
#include "src/saves/saves.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

constexpr const char* kKeys = "key_config";
constexpr const char* kAdjust = "adjust";
// Rows 0 to 2 are the settings and rows 3 to 10 the eight actions, so an action's index is its row
// minus 3.
constexpr int32_t kDefaultsRow = 11, kKeyConfigExitRow = 12;
constexpr uint16_t kKeyConfigPadX = 0x400;

// The pad's bits of buttons 0..7: a, b, x, y, left trigger, right trigger,
// white, black.
constexpr int32_t kButtonBits[8] = {8, 9, 10, 11, 14, 15, 13, 12};

// The record is made with default values on first use after a state entry, so nothing from an
// earlier visit remains in it.
KeyConfigScreen& keys_of(FrontEnd& fe) { return fe.screen.record<KeyConfigScreen>(); }
AdjustScreen& adjust_of(FrontEnd& fe) { return fe.screen.record<AdjustScreen>(); }

// Points into the given buttons so the caller can write back. Any row other than 0 or 1 yields
// beginner, so callers must pass 0 to 2.
int32_t* row_value(PlayerButtons& b, int32_t row) {
  return row == 0 ? &b.control : row == 1 ? &b.view_change : &b.beginner;
}

// Takes the table's plain numbers when it has some, else the sprite of each slot. A missing table
// gives an empty list, which image_of turns into -1 for every index.
std::vector<int32_t> table_images(Ui& ui, const std::string& table) {
  std::vector<int32_t> out;
  const LayoutTable* t = ui_find_table(ui, kKeys, table);
  if (!t) return out;
  if (!t->numbers.empty())
    for (double v : t->numbers) out.push_back(static_cast<int32_t>(v));
  else
    for (const SpriteSlot& s : t->sprite_slots) out.push_back(s.sprite);
  return out;
}

int32_t image_of(const std::vector<int32_t>& images, int32_t n) {
  return n >= 0 && static_cast<size_t>(n) < images.size() ? images[static_cast<size_t>(n)] : -1;
}

const SpriteSlot* slot_of(const std::vector<SpriteSlot>& slots, int32_t n) {
  return n >= 0 && static_cast<size_t>(n) < slots.size() ? &slots[static_cast<size_t>(n)] : nullptr;
}

// Moves a copy, so the loaded table keeps its own coordinates.
void draw_slot_at(Ui& ui, const SpriteSlot* slot, float x, float y) {
  if (!slot || slot->sprite < 0) return;
  SpriteSlot moved = *slot;
  moved.x = x;
  moved.y = y;
  ui.draw_sprite_entry(moved);
}

// Measures the same sprites that key_config_draw uses for the row plates, so pointer areas match
// the picture. A row without a slot gets a default rectangle instead of a stale one.
void key_hits(Ui& ui, KeyConfigScreen& r) {
  for (int32_t i = 0; i < kKeyConfigRows; ++i) {
    const SpriteSlot* s = slot_of(r.rows, i);
    if (!s) {
      r.hits[i] = UiRect{};
      continue;
    }
    ui_sprite_rect(r.hits[i], ui, i == kKeyConfigExitRow ? 1606 : 1597, s->x, s->y, false);
  }
}

void set_help(Ui& ui, KeyConfigScreen& r, int32_t n) { ui_ticker_set_text(ui, r.help[n], key_config_help_text(ui, n)); }

void key_rows(FrontEnd& fe, Ui& ui, KeyConfigScreen& r) {
  key_hits(ui, r);
  if (frontend_menu_step_cursor(ui, r.cursor, 0, kKeyConfigRows, 22, 0, 3, r.hits) != 0) set_help(ui, r, r.cursor);
  const bool clicked = ui.pointer.pressed || ui.pointer.right_click;
  if (r.cursor <= 2) {
    int v = *row_value(r.work, r.cursor);
    // The press on the row counts only when the step call changed nothing; otherwise one click
    // could change the value twice. `1 - v` swaps 0 and 1.
    if (frontend_menu_step_cursor(ui, v, 0, 2, 23, 0, 3, nullptr) == 0 && ui.pointer.pressed &&
        ui.pointer.over_rect(r.hits[r.cursor])) {
      v = 1 - v;
      ui_play_sound(ui, 0, 3);
      ui.blink_base = ui.frame_counter;
    }
    *row_value(r.work, r.cursor) = v;
  } else if (r.cursor <= 10 && !clicked) {
    // On an action row the pressed button becomes the new assignment. Accept is not tested until
    // row 11, so the accept button can itself be assigned here. Ticks with a pointer click assign
    // nothing.
    const int32_t button = key_config_button_of(ui.pad.repeat);
    if (button >= 0) key_config_assign(r.work, r.cursor - 3, button);
  }
  ui.draw_ticker(r.help[r.cursor], 0xFFF0F0F0u, 263);
  key_config_draw(fe, ui);
  if (r.cursor < kDefaultsRow || !frontend_menu_accept(ui, &r.hits[r.cursor])) return;
  ui_play_sound(ui, 0, 5);
  if (r.cursor == kKeyConfigExitRow) {
    frontend_fade_out_half(ui);
    fe.screen.phase = 3;
  } else {
    // Only the map: control, view change and beginner stay.
    const PlayerButtons defaults;
    for (int32_t i = 0; i < 8; ++i) r.work.buttons[i] = defaults.buttons[i];
  }
}

void draw_adjust_box(Ui& ui, AdjustScreen& r) {
  ui.draw_message_box_choice(r.box, r.choice == 1);
  ui_message_box_choice_rects(ui, r.box, r.box_hits);
}

}  // namespace

// When several buttons are down the lowest index wins. For example 0x4000 is bit 14, which is
// entry 4, so the result is 4.
int32_t key_config_button_of(uint16_t repeat) {
  for (int32_t k = 0; k < 8; ++k)
    if (repeat & (1u << kButtonBits[k])) return k;
  return -1;
}

// Swaps rather than overwrites. If action 2 holds 2 and action 5 holds 5, giving button 5 to
// action 2 leaves action 5 with 2. The loop must run before the final write, or it would also
// match the action just assigned.
void key_config_assign(PlayerButtons& b, int32_t action, int32_t button) {
  if (action < 0 || action > 7) return;
  const int32_t old = b.buttons[action];
  if (old == button) return;
  for (int32_t& held : b.buttons)
    if (held == button) held = old;
  b.buttons[action] = button;
}

std::string key_config_help_text(Ui& ui, int32_t n) {
  std::string line;
  ui_table_string(line, ui, kKeys, "key_config_help_lines", n);
  return line;
}

int32_t key_config_table_image(Ui& ui, const std::string& table, int32_t n) {
  return image_of(table_images(ui, table), n);
}

void key_config_update(FrontEnd& fe, Ui& ui) {
  KeyConfigScreen& r = keys_of(fe);
  int32_t& phase = fe.screen.phase;
  switch (phase) {
    case 0:
      // Without a world the working copy keeps its default buttons.
      if (fe.world) r.work = fe.world->profile.button_config;
      r.cursor = 0;
      ui.use_texture_set(1680, -1);
      ui.use_texture_set(1655, -1);
      for (int32_t i = 0; i < kKeyConfigRows; ++i) set_help(ui, r, i);
      ui_timeline_open(ui, r.timeline, "level_meter_a");
      ui_table_slots(r.rows, ui, kKeys, "key_config_sprites_2");
      ui_table_slots(r.highlights, ui, kKeys, "key_config_sprites");
      ui_table_values(r.arrow_x, ui, kKeys, "key_config_arrow_x", 8);
      r.control_images = table_images(ui, "key_config_control_sprites");
      r.view_images = table_images(ui, "key_config_view_sprites");
      r.newbie_images = table_images(ui, "key_config_newbie_sprites");
      r.button_icons = table_images(ui, "key_config_button_icons");
      frontend_play_state_music(fe, ui, 16);
      ui_music_ticker_start(ui, r.music, 0, 419, 23);
      frontend_fade_in_half(ui);
      phase = 1;
      break;
    case 1:
      // Resetting the blink base every tick holds the blink at its start until the fade is over.
      ui.blink_base = ui.frame_counter;
      key_config_draw(fe, ui);
      if (ui.fade_state == 0) phase = 2;
      break;
    case 2:
      key_rows(fe, ui, r);
      break;
    case 3:
      ui.blink_base = ui.frame_counter;
      key_config_draw(fe, ui);
      if (ui.fade_state == 2) {
        // Set once, when the fade out has finished; phase 4 then only keeps the picture drawn
        // until the state changes.
        fe.exit_code = 0;
        phase = 4;
      }
      break;
    default:
      key_config_draw(fe, ui);
      break;
  }
}

// Phase 0 means set-up never ran, so the working copy would still be defaults and must not
// overwrite the profile.
void key_config_leave(FrontEnd& fe, Ui& ui) {
  ui_stop_music(ui);
  // Leaving always keeps the edits; there is no cancel.
  if (fe.screen.phase == 0 || !fe.world) return;
  fe.world->profile.button_config = keys_of(fe).work;
  save_apply_seat_buttons(*fe.world, 0);
}

void key_config_draw(FrontEnd& fe, Ui& ui) {
  KeyConfigScreen& r = keys_of(fe);
  ui_draw_sprite(ui, 1592, 0, 0, 1, 0xFFFFFFFFu, 0, 1.0f);
  ui_draw_sprite(ui, 1594, 0, 0, 2, 0xFFFFFFFFu, 0, 1.0f);
  ui_draw_sprite(ui, 1593, 0, 376, 2, 0xFFFFFFFFu, 0, 1.0f);
  for (int32_t i = 0; i < kKeyConfigRows; ++i) {
    const SpriteSlot* s = slot_of(r.rows, i);
    if (!s) continue;
    ui_draw_sprite(ui, i == kKeyConfigExitRow ? 1606 : 1597, s->x, s->y, 2, 0xFFA0A0A0u, 0, 1.0f);
    // The slot table holds row places from 0, their labels from 14 and the four arrows from 28.
    if (const SpriteSlot* label = slot_of(r.rows, i + 14); label && label->sprite >= 0) ui.draw_sprite_entry(*label);
  }
  if (const SpriteSlot* s = slot_of(r.rows, r.cursor))
    ui_draw_sprite(ui, r.cursor == kKeyConfigExitRow ? 1607 : 1598, s->x, s->y, 3, 0xFFFFFFFFu, kUiSoftPulse, 1.0f);
  ui_draw_sprite(ui, image_of(r.control_images, r.work.control), 216, 104, 259, 0xFFFFFFFFu, 0, 1.0f);
  ui_draw_sprite(ui, image_of(r.view_images, r.work.view_change), 216, 130, 259, 0xFFFFFFFFu, 0, 1.0f);
  ui_draw_sprite(ui, image_of(r.newbie_images, r.work.beginner), 216, 156, 259, 0xFFFFFFFFu, 0, 1.0f);
  // Action rows continue the 26-pixel spacing of the settings above: action 0 is row 3, and 104 +
  // 26 * 3 = 182.
  for (int32_t a = 0; a < 8; ++a)
    ui_draw_sprite(ui, image_of(r.button_icons, r.work.buttons[a]), 276, static_cast<float>(182 + 26 * a), 259,
                   0xFFFFFFFFu, 0, 1.0f);
  if (r.cursor >= 3 && r.cursor <= 10) {
    // The highlight follows the button assigned to the action, not the row itself.
    if (const SpriteSlot* h = slot_of(r.highlights, r.work.buttons[r.cursor - 3]); h && h->sprite >= 0)
      ui.draw_sprite_entry(*h);
  } else if (r.cursor <= 2) {
    // Rows 0 and 1 share the first four arrow positions and row 2 uses the next four. On row 1 the
    // arrows sit at y 130, level with the view image.
    const size_t base = r.cursor == 2 ? 4 : 0;
    const auto y = static_cast<float>(104 + 26 * r.cursor);
    for (size_t k = 0; k < 4; ++k) {
      const float x = base + k < r.arrow_x.size() ? static_cast<float>(r.arrow_x[base + k]) : 0.0f;
      draw_slot_at(ui, slot_of(r.rows, static_cast<int32_t>(28 + k)), x, y);
    }
  }
  options_draw_counters(fe, ui);
  ui_timeline_draw(ui, r.timeline);
  ui_music_ticker_draw(ui, r.music);
}

void adjust_enter(FrontEnd& fe, Ui&) { adjust_of(fe).previous = fe.previous; }

void adjust_update(FrontEnd& fe, Ui& ui) {
  AdjustScreen& r = adjust_of(fe);
  GameOptions& o = frontend_game_options(fe);
  int32_t& phase = fe.screen.phase;
  switch (phase) {
    case 0:
      ui.use_texture_set(1638, -1);
      r.shift[0] = r.at_entry[0] = o.screen_shift[0];
      r.shift[1] = r.at_entry[1] = o.screen_shift[1];
      ui_message_box_from_table(r.box, ui, kAdjust, "adjust_boxes", 0);
      frontend_play_state_music(fe, ui, 0);
      frontend_fade_in_half(ui);
      phase = 1;
      break;
    case 1:
      adjust_draw(fe, ui);
      if (ui.fade_state == 0) phase = 2;
      break;
    case 2: {
      int x = r.shift[0], y = r.shift[1];
      frontend_menu_step_cursor(ui, x, -32, 63, 19, 0, 4, nullptr);
      frontend_menu_step_cursor(ui, y, -16, 31, 18, 0, 3, nullptr);
      // Bit 10 is the pad's x button. It returns the shift to zero, not to the entry values, and
      // is tested after the steps so it overrides them.
      if (ui.pad.repeat & kKeyConfigPadX) x = y = 0;
      r.shift[0] = x;
      r.shift[1] = y;
      adjust_draw(fe, ui);
      if (frontend_menu_accept(ui, nullptr)) {
        ui_play_sound(ui, 0, 5);
        // The question opens on no, so accepting at once restores the old shift.
        r.choice = 1;
        ui_message_box_reset(r.box);
        phase = 3;
      } else {
        // The picture moves while it is adjusted: the tick copies this into the Ui.
        o.screen_shift[0] = r.shift[0];
        o.screen_shift[1] = r.shift[1];
      }
      break;
    }
    case 3:
      // The answer rectangles are passed only once the box is done, so the pointer cannot pick an
      // answer while it is still opening.
      frontend_menu_step_cursor(ui, r.choice, 0, 2, 23, 0, 3, r.box.done ? r.box_hits : nullptr);
      adjust_draw(fe, ui);
      draw_adjust_box(ui, r);
      if (r.box.done && frontend_menu_accept(ui, &r.box_hits[r.choice])) {
        ui_play_sound(ui, 0, 5);
        // Yes needs no write, because phase 2 already stored the shift in the options.
        if (r.choice == 1) {
          o.screen_shift[0] = r.at_entry[0];
          o.screen_shift[1] = r.at_entry[1];
        }
        frontend_fade_out_half(ui);
        // Cancel only moves the choice to no; the player still has to accept it.
        phase = 4;
      } else if (frontend_menu_cancel(ui) && r.choice != 1) {
        r.choice = 1;
        ui_play_sound(ui, 0, 3);
      }
      break;
    case 4:
      adjust_draw(fe, ui);
      draw_adjust_box(ui, r);
      if (ui.fade_state == 2) {
        fe.exit_code = 0;
        phase = 5;
      }
      break;
    default:
      adjust_draw(fe, ui);
      break;
  }
}

// Nothing is saved here, since the update has already put the final shift in the options.
void adjust_leave(FrontEnd&, Ui& ui) { ui_stop_music(ui); }

void adjust_draw(FrontEnd& fe, Ui& ui) {
  AdjustScreen& r = adjust_of(fe);
  frontend_draw_slot_table(ui, kAdjust, "adjust_sprites");
  // These marks keep their place on the display while the picture moves.
  static constexpr float kMarks[3][2] = {{67, 384}, {274, 404}, {226, 54}};
  // Subtracting the shift cancels the picture's movement. With a shift of 10, -4 the first mark is
  // drawn at 57, 388 and appears at 67, 384.
  for (int32_t k = 0; k < 3; ++k) {
    const SpriteSlot* s = ui_table_sprite(ui, kAdjust, "adjust_sprites", 2 + k);
    if (s)
      draw_slot_at(ui, s, kMarks[k][0] - static_cast<float>(r.shift[0]), kMarks[k][1] - static_cast<float>(r.shift[1]));
  }
}

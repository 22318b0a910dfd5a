// The garage menu (state 13): a ring of eight items, the selected garage's
// plate and a help line for the item in front.
#include <vector>

#include "src/frontend/frontend.h"
#include "src/garage/garage_screens.h"
#include "src/input/pad_model.h"
#include "src/ui/menu_anims.h"
#include "src/ui/numbers.h"
#include "src/world/world.h"

namespace {

// Runs the ring menu as phases: 0 loads and sets the first item, 1 waits out the fade-in, 2 takes
// input, 3 waits for the fade-out and then hands the cursor over as the exit code, and 4 goes on
// drawing. The cursor is the item being turned to, while shown is the one the turn started from,
// and a difference between them is what starts a turn. Layout tables supply sprites, help
// positions and pointer areas, and are looked up again at each use.
constexpr const char* kFile = "garage";
constexpr int32_t kLeaveItem = 7;                             // the town map
constexpr int32_t kRingTicks = 8;                             // a turn of the ring
constexpr uint32_t kStepRing = 0x1 | 0x2 | 0x4 | 0x8 | 0x10;  // horizontal, repeat, wrap, left stick

// Gives at most eight numbers, and an empty vector when the table is missing, so callers read it
// through at() or test it first.
std::vector<int32_t> table_ints(Ui& ui, const char* name) {
  std::vector<int32_t> out;
  if (const LayoutTable* t = ui_find_table(ui, kFile, name))
    for (size_t i = 0; i < t->numbers.size() && i < 8; ++i) out.push_back(static_cast<int32_t>(t->numbers[i]));
  return out;
}

int32_t at(const std::vector<int32_t>& v, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)] : -1;
}

void set_line(Ui& ui, GarageMenuScreen& m, int32_t n) {
  std::string text;
  ui_table_string(text, ui, kFile, "garage_menu_help", n + 1);
  const std::vector<int32_t> at_xy = table_ints(ui, "garage_menu_help_at");
  // A missing or negative coordinate becomes 0, as at() gives -1 for an absent entry.
  const int32_t x = at(at_xy, 0) < 0 ? 0 : at(at_xy, 0), y = at(at_xy, 1) < 0 ? 0 : at(at_xy, 1);
  ui_ticker_set(ui, m.lines[n], x, y, text, x, y, x + 180, y + 18);
}

void draw(FrontEnd& fe, Ui& ui, GarageMenuScreen& m) {
  ui.draw_ticker(m.lines[m.cursor], 0xFF3C3C3Cu, 263);
  if (fe.world) ui.draw_selected_garage_plate(*fe.world, m.plate_start, 399, 258, false);
  std::vector<int32_t> items = table_ints(ui, "garage_menu_items");
  // The ring is handed a bare pointer and a count of eight, so a short table is padded with -1 to
  // keep the read inside the vector.
  items.resize(kGarageMenuItems, -1);
  // The last argument counts down from 8 to 0 as turn_ticks climbs, and is 0 at rest.
  ui_draw_item_ring(ui, items.data(), kGarageMenuItems, m.cursor, m.shown, m.turning ? kRingTicks - m.turn_ticks : 0);
  if (!m.turning) {
    const int32_t lit = at(table_ints(ui, "garage_menu_lit"), m.cursor);
    if (lit >= 0) ui_draw_sprite(ui, lit, 262, 139, 4, 0xFFFFFFFFu, 0, 1);
  }
  if (fe.world) {
    ui_draw_day_counter(ui, *fe.world, 264);
    ui_draw_money_counter(ui, *fe.world, 264);
  }
  const LayoutTable* list = ui_find_table(ui, kFile, "garage_menu_sprites");
  if (list && !list->sprite_slots.empty()) {
    // A copy, because the header slot is swapped for the current item and an end slot is added;
    // the layout table itself must stay as loaded.
    std::vector<SpriteSlot> slots = list->sprite_slots;
    const int32_t header = at(table_ints(ui, "garage_hub_headers"), m.cursor);
    if (header >= 0) slots[0].sprite = header;
    slots.push_back(SpriteSlot{});  // the list's end
    ui_draw_sprite_list(ui, slots.data());
  }
  ui_timeline_draw(ui, m.timeline);
  ui_music_ticker_draw(ui, m.music);
}

void menu_input(FrontEnd& fe, Ui& ui, GarageMenuScreen& m) {
  if (!m.turning) {
    if (frontend_menu_step_cursor(ui, m.cursor, 0, kGarageMenuItems, kStepRing, -1, -1, nullptr) == 0) {
      std::vector<int32_t> items = table_ints(ui, "garage_menu_items");
      if (!items.empty()) ui.ring_step(m.cursor, kGarageMenuItems, items[0]);
    }
  }
  if (m.cursor != m.shown && !m.turning) {
    ui_play_sound(ui, 0, 23);
    m.turning = true;
    m.turn_ticks = 0;
    set_line(ui, m, m.cursor);
  } else if (m.turning && m.turn_ticks++ >= kRingTicks) {
    m.turn_ticks = 0;
    m.turning = false;
    m.shown = m.cursor;
  }
  draw(fe, ui, m);
  std::vector<int32_t> items = table_ints(ui, "garage_menu_items");
  const bool front_pick = ui.pointer.pressed && !items.empty() && ui.ring_pick(items[0]) == 0;
  if (input_pad_accept_pressed(ui.pad) || front_pick) {
    ui_play_sound(ui, 0, m.cursor == kLeaveItem ? 26 : 5);
    ui.fade_out(static_cast<float>(ui.cadence / 2), 0);
    fe.screen.phase = 3;
  } else if (frontend_menu_cancel(ui)) {
    if (m.cursor != kLeaveItem) ui_play_sound(ui, 0, 23);
    // Cancel does not leave the menu, it turns the ring to the leave item. Setting shown to the
    // old cursor makes the next tick start that turn, or restarts from there a turn already
    // running.
    m.turn_ticks = 0;
    m.shown = m.cursor;
    m.cursor = kLeaveItem;
  } else if (ui.pad.pressed & 0x400) {
    m.cursor = 0;
  } else if (ui.pad.pressed & 0x800) {
    m.cursor = 5;
  }
}

}  // namespace

int32_t garage_menu_start_item(int32_t came_from) {
  switch (came_from) {
    case 33:
      return 1;
    case 38:
      return 2;
    case 29:
      return 3;
    case 32:
      return 4;
    case 39:
      return 6;
    default:
      return 0;  // the hangar, the day advance, the town map and the rest
  }
}

void garage_menu_enter(FrontEnd& fe, Ui&) { fe.screen.record<GarageMenuScreen>().came_from = fe.previous; }

void garage_menu_screen(FrontEnd& fe, Ui& ui) {
  ScreenRecord& s = fe.screen;
  GarageMenuScreen& m = s.record<GarageMenuScreen>();
  switch (s.phase) {
    case 0:
      ui.use_texture_set(1680, -1);
      ui.use_texture_set(1652, -1);
      ui_timeline_open(ui, m.timeline, "level_meter_b");
      m.cursor = m.shown = garage_menu_start_item(m.came_from);
      for (int32_t i = 0; i < kGarageMenuItems; ++i) set_line(ui, m, i);
      frontend_play_state_music(fe, ui, fe.current);
      m.countdown = ui.cadence / 2;
      m.plate_start = -1;
      ui.fade_in(static_cast<float>(m.countdown));
      if (m.came_from == 41) ui_play_sound(ui, 0, 25);
      s.phase = 1;
      break;
    case 1:
      ui.blink_base = ui.frame_counter;
      draw(fe, ui, m);
      // With a cadence of 60 the countdown starts at 30 and is tested before it drops, so this
      // phase lasts 31 ticks.
      if (m.countdown-- <= 0) {
        m.plate_start = static_cast<int32_t>(ui.frame_counter);
        ui_music_ticker_start(ui, m.music, 0, 339, 23);
        s.phase = 2;
      }
      break;
    case 2:
      menu_input(fe, ui, m);
      break;
    case 3:
      draw(fe, ui, m);
      if (ui.fade_state == 2) {
        m.music.active = 0;
        fe.exit_code = m.cursor;
        // Phase 4 falls to the default case, so the exit code is written once and the picture
        // stays up until the screen is left.
        s.phase = 4;
      }
      break;
    default:
      draw(fe, ui, m);
      break;
  }
}

void garage_menu_leave(FrontEnd&, Ui& ui) { ui_stop_music(ui); }

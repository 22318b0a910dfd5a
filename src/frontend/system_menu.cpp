// The system menu.
#include "src/frontend/system_menu.h"

#include "src/frontend/frontend.h"
#include "src/frontend/screens_internal.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

// Shows a five-item menu and leaves with the chosen item's index as the exit code. That one index
// ties together the lit and plain sprites, the positions, the help lines and the cursor.
// system_menu_enter stores the state the menu was entered from, phase 0 turns it into the starting
// cursor, and the later phases fade in, take input, fade out and report.
constexpr int32_t kLit[kSystemItems] = {2637, 2633, 2640, 2635, 2631};
constexpr int32_t kPlain[kSystemItems] = {2636, 2632, 2639, 2634, 2630};

void reset_help(SystemScreen& m, int32_t i) { m.help[i].scroll = 0; }

}  // namespace

int32_t system_start_cursor(int32_t previous) {
  switch (previous) {
    case 17:
    case 46:
      return 1;
    case 43:
      return 2;
    case 26:
      return 3;
    default:
      return 0;
  }
}

std::string system_help_text(Ui& ui, int32_t i) {
  std::string out;
  // Items 0 to 3 read their own row of one table, item 4 reads row 0 of another, and an index
  // outside them gives an empty string.
  if (i >= 0 && i < kSystemGarageItem)
    ui_table_string(out, ui, "system", "system_help_lines", i);
  else if (i == kSystemGarageItem)
    ui_table_string(out, ui, "system", "system_help_line_garage", 0);
  return out;
}

SystemItems system_read_items(Ui& ui) {
  SystemItems items{};
  const LayoutTable* t = ui_find_table(ui, "system", "system_item_positions");
  for (int32_t i = 0; i < kSystemItems; ++i) {
    items.lit[i] = kLit[i];
    items.plain[i] = kPlain[i];
    // The table is a flat run of x, y pairs: item 2 takes numbers 4 and 5. Testing the later index
    // covers both, so a table cut between the two leaves the item unplaced.
    const size_t at = static_cast<size_t>(2 * i + 1);
    items.placed[i] = t && t->numbers.size() > at;
    items.x[i] = items.placed[i] ? static_cast<float>(t->numbers[at - 1]) : 0;
    items.y[i] = items.placed[i] ? static_cast<float>(t->numbers[at]) : 0;
  }
  return items;
}

void system_menu_enter(FrontEnd& fe, Ui&) { fe.screen.record<SystemScreen>().previous = fe.previous; }

void system_menu_draw(FrontEnd& fe, Ui& ui) {
  SystemScreen& m = fe.screen.record<SystemScreen>();
  ui.draw_ticker(m.help[m.cursor], 0xFFFFFFFFu, 263);
  if (fe.world) ui.draw_selected_garage_plate(*fe.world, m.first_frame, 379, 258, false);
  const SystemItems items = system_read_items(ui);
  for (int32_t i = 0; i < kSystemItems; ++i)
    ui_draw_sprite(ui, items.plain[i], items.x[i], items.y[i], 6, 0xFFFFFFFFu, 0, 1);
  const int32_t c = m.cursor;
  ui_draw_sprite(ui, items.lit[c], items.x[c], items.y[c], 257, 0xFFFFFFFFu, kUiSoftPulse, 1);
  if (fe.world) {
    ui_draw_day_counter(ui, *fe.world, 264);
    ui_draw_money_counter(ui, *fe.world, 264);
  }
  screens::draw_table_list(ui, "system", "system_sprites");
  ui_timeline_draw(ui, m.meter);
  ui_music_ticker_draw(ui, m.music);
}

void system_menu_update(FrontEnd& fe, Ui& ui) {
  ScreenRecord& s = fe.screen;
  SystemScreen& m = s.record<SystemScreen>();
  switch (s.phase) {
    case 0:
      ui.use_texture_set(1680, -1);
      ui.use_texture_set(1672, -1);
      ui_timeline_open(ui, m.meter, "level_meter_a");
      m.cursor = system_start_cursor(m.previous);
      for (int32_t i = 0; i < kSystemItems; ++i) ui_ticker_set_text(ui, m.help[i], system_help_text(ui, i));
      frontend_play_state_music(fe, ui, fe.current);
      ui_music_ticker_start(ui, m.music, 0, 419, 23);
      // -1 stands until the fade-in ends; phase 1 then stores the current frame.
      m.first_frame = -1;
      ui.fade_in(screens::half_second(ui));
      s.phase = 1;
      break;
    case 1:
      system_menu_draw(fe, ui);
      if (screens::fade_idle(ui)) {
        m.first_frame = static_cast<int32_t>(ui.frame_counter);
        s.phase = 2;
      }
      break;
    case 2: {
      const SystemItems items = system_read_items(ui);
      UiRect rects[kSystemItems] = {};
      for (int32_t i = 0; i < kSystemItems; ++i)
        if (items.placed[i]) ui_sprite_rect(rects[i], ui, items.plain[i], items.x[i], items.y[i], false);
      // Only a move rewinds the help, and the cursor has already changed here, so it is the newly
      // chosen item's line that starts over.
      if (frontend_menu_step_cursor(ui, m.cursor, 0, kSystemItems, 22, 0, 3, rects) != 0) reset_help(m, m.cursor);
      system_menu_draw(fe, ui);
      if (frontend_menu_accept(ui, &rects[m.cursor])) {
        ui_play_sound(ui, 0, 5);
        m.music.active = 0;
        ui.fade_out(screens::half_second(ui), 0);
        s.phase = 3;
      } else if (frontend_menu_cancel(ui) && m.cursor != kSystemGarageItem) {
        m.cursor = kSystemGarageItem;
        reset_help(m, m.cursor);
        ui_play_sound(ui, 0, 3);
      }
      break;
    }
    case 3:
      system_menu_draw(fe, ui);
      if (screens::held_black(ui)) {
        // The cursor can't move after the accept, because only phase 2 steps it, so this is the
        // item that was chosen: item 3 leaves with 3.
        fe.exit_code = m.cursor;
        s.phase = 4;
      }
      break;
    default:
      system_menu_draw(fe, ui);
      break;
  }
}

void system_menu_leave(FrontEnd&, Ui& ui) {
  ui_stop_music(ui);
  ui.backdrop_colour = 0xFF000000u;
}

/*
 * Runs the name entry state as a phase machine: phase 0 loads, 1 waits for the fade in, 2 edits, 3
 * deals with a name that is empty or all spaces, and 4 waits for the fade out before it sets the
 * exit code. The glyphs live in the front end's name buffer, ended by -1, while the screen record
 * holds length, page and cursor, so the two have to change together. An editing update takes typed
 * codes first, then cursor, triggers and row upkeep, and then cancel and accept, so a press acts
 * on the place the cursor has just reached. name_entry_enter has to come first, because the
 * previous state it stores picks the music and the exit code.
 */
#include "src/frontend/name_entry.h"

#include <algorithm>
#include <numbers>
#include <string>

#include "src/frontend/frontend.h"
#include "src/story/music.h"
#include "src/story/town_name_entry.h"
#include "src/ui/ui_kit.h"

namespace {

constexpr const char* kFile = "name_entry";
// One page is 6 rows of 15 cells, numbered row * 15 + column. The three page buttons follow as 90
// to 92 in the hit list, and row 6, just past the last grid row, stands for them in the cursor.
constexpr int32_t kCells = 90;
constexpr int32_t kButtonRow = 6;
constexpr uint16_t kLeftTrigger = 0x4000, kRightTrigger = 0x8000;
constexpr uint16_t kPadX = 0x400, kPadY = 0x800;

int32_t name_entry_half_second(const Ui& ui) { return static_cast<int32_t>(ui.cadence * 0.5); }

void draw(FrontEnd& fe, Ui& ui, bool live) { town_name_entry_draw(fe, ui, fe.screen.record<NameEntryScreen>(), live); }

// A grid glyph or a space: added, or in place of the last when the name is full.
void put_glyph(FrontEnd& fe, NameEntryScreen& r, int16_t glyph) {
  // At length 3 the glyph goes to index 3 and the length becomes 4; at length 8 the length stays
  // and index 7 is overwritten. The -1 behind the name is written by name_entry_commit.
  r.length = std::min(r.length + 1, 8);
  frontend_name_glyphs(fe)[r.length - 1] = glyph;
}

void delete_glyph(FrontEnd& fe, Ui& ui, NameEntryScreen& r) {
  if (r.length <= 0) return;
  --r.length;
  // The freed slot goes back to -1, so the buffer ends where the new length says.
  frontend_name_glyphs(fe)[r.length] = -1;
  ui_play_sound(ui, 0, 21);
}

void change_page(FrontEnd& fe, Ui& ui, NameEntryScreen& r, int32_t page) {
  ui_play_sound(ui, 0, 9);
  // Saved before the page is overwritten: keep_rows returns to this page from page 2, and
  // skip_page_one reads the direction of travel from it.
  r.previous_page = r.page;
  r.menu_item = page;
  r.page = page;
  r.page_fade = 0;
  name_entry_set_help(fe, ui, page);
}

// The cursor onto the page buttons, remembering the grid row to come back to.
void onto_buttons(NameEntryScreen& r) {
  // On the buttons the row is already 6, which is no grid row, so the last grid row, 5, is
  // remembered instead.
  r.return_row = r.in_menu ? 5 : r.row;
  r.in_menu = 1;
  r.menu_row = kButtonRow;
  r.row = kButtonRow;
}

void build_hits(FrontEnd& fe, Ui& ui, NameEntryScreen& r) {
  // Page 2 has no grid, so its cells get default rectangles. Otherwise index 47 is row 3, column
  // 2.
  for (int32_t i = 0; i < kCells; ++i) r.hits[i] = r.page == 2 ? UiRect{} : name_entry_cell_rect(i / 15, i % 15);
  // A layout value that is missing reads as 0 instead of running past the vector.
  const auto at = [&](size_t k) { return k < r.layout.size() ? static_cast<float>(r.layout[k]) : 0.0f; };
  const int32_t image = static_cast<int32_t>(at(5));
  for (int32_t b = 0; b < 3; ++b) {
    // The middle button leads to page 1, which this kind of name does not use.
    if (b == 1 && fe.name_kind == 1) {
      r.hits[kCells + b] = UiRect{};
      continue;
    }
    ui_sprite_rect(r.hits[kCells + b], ui, image, at(6) + 170.0f * static_cast<float>(b), at(7), true);
  }
}

void set_up(FrontEnd& fe, Ui& ui, NameEntryScreen& r) {
  ui.use_texture_set(1680, -1);
  ui.use_texture_set(1659, -1);
  ui_timeline_open(ui, r.timeline, "level_meter_a");
  r.layout = town_name_entry_layout(ui);
  r.grid.assign(2 * kCells, -1);
  // Index 107 splits into page 1, row 1, column 2. The column can use i % 15 directly because 90
  // is a multiple of 15.
  for (int32_t i = 0; i < 2 * kCells; ++i)
    r.grid[static_cast<size_t>(i)] =
        static_cast<int16_t>(town_name_entry_glyph(ui, i / kCells, (i % kCells) / 15, i % 15));
  // A name already in the buffer is kept and edited further; codes typed before the screen opened
  // are dropped below.
  r.length = name_entry_length(frontend_name_glyphs(fe));
  fe.name_codes.clear();
  for (int32_t n = 0; n < 3; ++n) {
    name_entry_set_help(fe, ui, n);
    ui_message_box_from_table(r.boxes[n], ui, kFile, "name_entry_message_boxes", n);
  }
  const int32_t p = r.previous;
  if (p == 4 || p == 14 || p == 15 || p == 34)
    frontend_play_state_music(fe, ui, p);
  else if (p == 33)
    ui.play_music(15, true);
  ui_music_ticker_start(ui, r.music, 0, 419, 23);
  r.timer = name_entry_half_second(ui);
  ui.fade_in(static_cast<float>(r.timer));
}

void animate(NameEntryScreen& r) {
  // Tested before the header gains its step, so the page begins to fade in on the update after the
  // header is full.
  if (r.header_alpha >= 1.0f) r.page_fade = std::min(r.page_fade + 0.1f, 1.0f);
  r.header_alpha = std::min(r.header_alpha + 0.05f, 1.0f);
  if (r.header_alpha > 0.5f) {
    // The panel starts to fade in once the slide has arrived: from 310 the next step is cut to
    // 289, and the update after that raises the alpha.
    if (r.slide_x > 289.0f)
      r.slide_x = std::max(r.slide_x - 30.0f, 289.0f);
    else
      r.panel_alpha = std::min(r.panel_alpha + 0.1f, 1.0f);
  }
  if (r.pop_count < 10 && (r.slide_x < 350.0f)) ++r.pop_count;
}

// Typed codes, oldest first; false when a confirm ended the update.
bool take_typed(FrontEnd& fe, Ui& ui, NameEntryScreen& r) {
  for (int32_t code : fe.name_codes) {
    if (code == kNameCodeDelete) {
      delete_glyph(fe, ui, r);
    } else if (code == kNameCodeConfirm) {
      // Codes queued behind the confirm are thrown away. The list is emptied inside its own loop,
      // so the loop must not take another step after this.
      fe.name_codes.clear();
      ui_play_sound(ui, 0, 5);
      ui.blink_base = ui.frame_counter;
      name_entry_commit(fe, ui);
      // The caller returns at once on false and skips its own draw, so this update is drawn here.
      draw(fe, ui, true);
      return false;
    } else if (code >= 0 && r.length < 8) {
      frontend_name_glyphs(fe)[r.length++] = static_cast<int16_t>(code);
      ui_play_sound(ui, 0, 5);
    }
  }
  fe.name_codes.clear();
  return true;
}

void step_cursor(FrontEnd& fe, Ui& ui, NameEntryScreen& r) {
  build_hits(fe, ui, r);
  // Cells and buttons share one index so that a single step over the hit list can move between
  // them: page button 2 is 92.
  int index = r.in_menu ? kCells + r.menu_item : r.row * 15 + r.column;
  const int moved = frontend_menu_step_cursor(ui, index, 0, kCells + 3, 64, 0, 4, r.hits);
  const bool to_cell = moved != 0 && index < kCells;
  const bool to_button = moved != 0 && index >= kCells;
  if (to_cell) {
    r.row = index / 15;
    r.column = index % 15;
    r.in_menu = 0;
    r.menu_row = kButtonRow;
  }
  if (to_cell || (!to_button && !r.in_menu)) {
    // Saved before the row steps, so when the step lands on row 6 the grid row it came from is
    // still known.
    r.return_row = r.row;
    frontend_menu_step_cursor(ui, r.column, 0, 15, 23, 0, 4, nullptr);
    // The range of 7 includes the button row; keep_rows turns an arrival there into in_menu.
    frontend_menu_step_cursor(ui, r.row, 0, 7, 18, 0, 3, nullptr);
    return;
  }
  if (to_button) {
    if (!r.in_menu) r.return_row = r.row;
    r.row = kButtonRow;
    r.in_menu = 1;
    r.menu_row = kButtonRow;
    r.menu_item = index - kCells;
  }
  frontend_menu_step_cursor(ui, r.menu_item, 0, 3, 23, 0, 4, nullptr);
  // menu_row rests at 6 while the cursor is on the buttons. A step away from 6 is the signal on
  // which keep_rows leaves them.
  frontend_menu_step_cursor(ui, r.menu_row, 0, 7, 18, 0, 3, nullptr);
  // Moving to another button turns the page at once, without an accept.
  if (r.menu_item != r.page) {
    const int32_t to = r.menu_item;
    change_page(fe, ui, r, to);
  }
}

// The triggers walk pages 0, 1, 2 in a ring. Steps between neighbours take the repeat bits, but
// the wraps from 0 to 2 and from 2 to 0 need a fresh press, so a held trigger stops at the end.
void step_triggers(FrontEnd& fe, Ui& ui, NameEntryScreen& r, uint16_t pressed, uint16_t repeat) {
  int32_t to = -1;
  bool buttons = false;
  switch (r.menu_item) {
    case 0:
      if (repeat & kRightTrigger) {
        to = 1;
      } else if (pressed & kLeftTrigger) {
        to = 2;
        buttons = true;
      }
      break;
    case 2:
      if (pressed & kRightTrigger)
        to = 0;
      else if (repeat & kLeftTrigger)
        to = 1;
      break;
    case 1:
      if (repeat & kRightTrigger) {
        to = 2;
        buttons = true;
      } else if (repeat & kLeftTrigger) {
        to = 0;
      }
      break;
    default:
      break;
  }
  if (to < 0) return;
  // Page 2 has nothing but buttons, so the cursor has to move there. If it is on them already, the
  // remembered row is left alone.
  if (buttons && !r.in_menu) onto_buttons(r);
  change_page(fe, ui, r, to);
}

// Brings row, menu_row and in_menu back into agreement after the cursor and trigger steps. Leaving
// the buttons upwards with menu_row 5 puts the cursor on grid row 5; from page 2 it first returns
// to the earlier glyph page, at the remembered row.
void keep_rows(NameEntryScreen& r) {
  r.was_in_menu = r.in_menu;
  if (!r.in_menu) {
    if (r.row == kButtonRow) r.in_menu = 1;
  } else if (r.menu_row != kButtonRow) {
    r.in_menu = 0;
    if (r.page == 2) {
      r.page = r.previous_page == 2 ? 0 : r.previous_page;
      r.menu_item = r.page;
      r.row = r.return_row;
    } else {
      r.row = r.menu_row;
    }
    r.menu_row = kButtonRow;
  }
  // On the glyph pages the row alone decides. Page 2 keeps the flag it was given.
  if (r.page != 2) r.in_menu = r.row == kButtonRow ? 1 : 0;
}

// Machine names have no glyph page 1: a step towards it lands beyond it.
bool skip_page_one(FrontEnd& fe, NameEntryScreen& r) {
  if (fe.name_kind != 1 || r.page != 1) return false;
  // Coming from page 2 the step goes on to 0, otherwise on to 2, where the cursor must sit on the
  // buttons. The true result makes the caller ignore accept, delete and space for this update.
  if (r.previous_page == 2) {
    r.page = r.menu_item = 0;
  } else {
    r.page = r.menu_item = 2;
    r.in_menu = 1;
    r.row = kButtonRow;
    r.menu_row = kButtonRow;
  }
  return true;
}

void editing(FrontEnd& fe, Ui& ui, NameEntryScreen& r) {
  animate(r);
  town_name_entry_text_input(fe, true);
  if (!take_typed(fe, ui, r)) return;
  uint16_t pressed = ui.pad.pressed, repeat = ui.pad.repeat;
  // A click must not turn the page as well, so the trigger bits are dropped from these local
  // copies; ui.pad itself stays whole.
  if (ui.pointer.pressed || ui.pointer.right_click) {
    pressed &= static_cast<uint16_t>(~(kLeftTrigger | kRightTrigger));
    repeat &= static_cast<uint16_t>(~(kLeftTrigger | kRightTrigger));
  }
  step_cursor(fe, ui, r);
  step_triggers(fe, ui, r, pressed, repeat);
  keep_rows(r);
  // Cancel on a glyph page jumps to the end page instead of leaving the screen.
  if (r.page != 2 && frontend_menu_cancel(ui)) {
    ui_play_sound(ui, 0, 9);
    r.previous_page = r.page;
    r.page = 2;
    r.return_row = r.in_menu ? 5 : r.row;
    r.in_menu = 1;
    r.menu_item = 2;
    r.menu_row = kButtonRow;
    r.row = kButtonRow;
  }
  const bool skipped = skip_page_one(fe, r);
  // After keep_rows the row is not 6 unless in_menu is set, so the second index stays among the 90
  // cells.
  const UiRect& hit = r.in_menu ? r.hits[kCells + r.menu_item] : r.hits[r.row * 15 + r.column];
  if (!skipped && frontend_menu_accept(ui, &hit)) {
    ui_play_sound(ui, 0, 5);
    ui.blink_base = ui.frame_counter;
    if (!r.in_menu) {
      // Page 1, row 2, column 3 is 90 + 30 + 3 = 123. A cell that holds -1 adds nothing.
      const size_t cell = static_cast<size_t>(r.page * kCells + r.row * 15 + r.column);
      if (r.page != 2 && cell < r.grid.size() && r.grid[cell] >= 0) put_glyph(fe, r, r.grid[cell]);
    } else if (r.page == 2) {
      name_entry_commit(fe, ui);
    }
  } else if (!skipped && (ui.pad.repeat & kPadX)) {
    delete_glyph(fe, ui, r);
  } else if (!skipped && (ui.pad.repeat & kPadY)) {
    put_glyph(fe, r, 0);
    ui_play_sound(ui, 0, 5);
  }
  fe.name_blink += 0.05f;
  if (fe.name_blink > std::numbers::pi_v<float>) fe.name_blink -= std::numbers::pi_v<float>;
  draw(fe, ui, true);
}

void leave_with(FrontEnd& fe, Ui& ui, int32_t exit_code) {
  NameEntryScreen& r = fe.screen.record<NameEntryScreen>();
  // The code is parked here; phase 4 hands it to the front end when the timer has run out.
  r.pending_exit = exit_code;
  r.timer = name_entry_half_second(ui);
  ui.fade_out(static_cast<float>(r.timer), 0);
  fe.screen.phase = 4;
}

// Kind 3 leaves at once with code 6, kind 1 asks whether to leave, and the others get a notice
// that returns to editing.
void empty_name(FrontEnd& fe, Ui& ui, NameEntryScreen& r) {
  draw(fe, ui, false);
  if (fe.name_kind == 3) {
    leave_with(fe, ui, 6);
    return;
  }
  if (fe.name_kind == 1) {
    MessageBox& box = r.boxes[1];
    ui.draw_message_box_choice(box, r.box_choice == 1);
    ui_message_box_choice_rects(ui, box, r.box_hits);
    frontend_menu_step_cursor(ui, r.box_choice, 0, 2, 23, 0, 3, box.done ? r.box_hits : nullptr);
    if (!box.done || !frontend_menu_accept(ui, &r.box_hits[r.box_choice])) return;
    ui_play_sound(ui, 0, 5);
    ui_message_box_reset(box);
    if (r.box_choice == 0) {
      leave_with(fe, ui, 2);
    } else {
      // Back to an empty name: the spaces were taken off the buffer.
      r.length = 0;
      fe.screen.phase = 2;
    }
    return;
  }
  MessageBox& box = r.boxes[fe.name_kind == 2 ? 2 : 0];
  ui.draw_message_box_ok(box);
  ui_message_box_ok_rect(r.box_hits[0], ui, box);
  if (!box.done || !frontend_menu_accept(ui, &r.box_hits[0])) return;
  ui_play_sound(ui, 0, 5);
  ui_message_box_reset(box);
  // The commit put -1 in slot 0 but kept the length. After three spaces the next glyph would
  // otherwise go to index 3, behind the end mark.
  r.length = 0;
  fe.screen.phase = 2;
}

}  // namespace

int32_t name_entry_exit_code(int32_t previous) {
  switch (previous) {
    case 48:
      return 1;
    case 4:
      return 2;
    case 34:
      return 3;
    case 15:
      return 4;
    case 14:
    case 43:
      return 5;
    case 33:
      return 6;
    default:
      return 0;
  }
}

int32_t name_entry_length(const int16_t* buffer) {
  for (int32_t i = 0; i < 8; ++i)
    if (buffer[i] == -1) return i;
  return buffer[8] == -1 ? 8 : 0;
}

UiRect name_entry_cell_rect(int32_t row, int32_t column) {
  // Row 2, column 3 starts at x 166, y 228 and ends at 200, 254.
  const auto x = static_cast<float>(64 + 34 * column), y = static_cast<float>(176 + 26 * row);
  return UiRect{x, y, x + 34, y + 26};
}

void name_entry_enter(FrontEnd& fe, Ui&) { fe.screen.record<NameEntryScreen>().previous = fe.previous; }

void name_entry_set_help(FrontEnd& fe, Ui& ui, int32_t n) {
  if (n < 0 || n > 2) return;
  std::string line;
  ui_table_string(line, ui, kFile, "name_entry_help_lines", n);
  ui_ticker_set_text(ui, fe.screen.record<NameEntryScreen>().help[n], line);
}

void name_entry_commit(FrontEnd& fe, Ui& ui) {
  NameEntryScreen& r = fe.screen.record<NameEntryScreen>();
  int16_t* name = frontend_name_glyphs(fe);
  // The length can be 8, so the buffer needs nine entries.
  name[r.length] = -1;
  // all_of is true for an empty range, so a name of length 0 takes the same path as one of spaces.
  const bool spaces = std::all_of(name, name + r.length, [](int16_t g) { return g == 0; });
  if (spaces) {
    name[0] = -1;
    r.box_choice = 1;
    fe.screen.phase = 3;
    return;
  }
  ui_stop_music(ui);
  leave_with(fe, ui, name_entry_exit_code(r.previous));
}

void name_entry_screen(FrontEnd& fe, Ui& ui) {
  NameEntryScreen& r = fe.screen.record<NameEntryScreen>();
  int32_t& phase = fe.screen.phase;
  // The jukebox is stepped until the name is accepted; phase 4 is left out because the commit has
  // stopped the music by then.
  if ((r.previous == 48 || r.previous == 8) && phase >= 1 && phase <= 3) music_menu_step(fe.jukebox, ui, 1.0f, fe.tick);
  switch (phase) {
    case 0:
      set_up(fe, ui, r);
      phase = 1;
      break;
    case 1:
      ui.blink_base = ui.frame_counter;
      draw(fe, ui, false);
      // The test reads the timer before lowering it, so a timer of 30 passes on the 31st update.
      if (r.timer-- <= 0) {
        r.first_frame = static_cast<int32_t>(ui.frame_counter);
        phase = 2;
      }
      break;
    case 2:
      editing(fe, ui, r);
      break;
    case 3:
      empty_name(fe, ui, r);
      break;
    case 4:
      draw(fe, ui, false);
      if (r.timer-- <= 0) {
        fe.exit_code = r.pending_exit;
        phase = 5;
      }
      break;
    default:
      break;
  }
}

void name_entry_leave(FrontEnd& fe, Ui& ui) {
  // Each editing update turns text input on, so it has to be turned off when the state ends.
  town_name_entry_text_input(fe, false);
  ui.backdrop_colour = 0xFF000000u;
  frontend_refresh_player_name(fe);
}

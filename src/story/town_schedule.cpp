/*
 * Shows a calendar of tournaments through a window of days that scrolls by one day or jumps by
 * five, with a detail window for the selected slot. set_up resolves every slot of every day once
 * into slot_tournaments, and the cards, the help line and the detail window read from there.
 * town_schedule_draw also advances the scroll and the zoom and rebuilds the pointer areas, so
 * interactive draws once per update and reads input afterwards, and only while no scroll is
 * running. No input is taken during the fades.
 */
#include "src/story/town_schedule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "src/frontend/frontend.h"
#include "src/frontend/screens_internal.h"
#include "src/story/music.h"
#include "src/story/story.h"
#include "src/story/town_hub_internal.h"
#include "src/ui/menu_anims.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

const std::string kScheduleFile = "schedule";
constexpr float kColumnStep = 83, kRowStep = 62;
constexpr int32_t kSchedulePhaseFadeIn = 1, kSchedulePhaseActive = 2, kSchedulePhaseDone = 3;
constexpr int32_t kEmptyCard = 2356, kEmptyCardLit = 2357;
constexpr int32_t kMoneyMark = 3754;
constexpr uint32_t kTextColour = 0xFFF0F0F0u;
// Cards by slot row: day, day lit, night, night lit.
constexpr int32_t kCards[3][4] = {{2402, 2403, 2404, 2405}, {2397, 2398, 2399, 2400}, {2393, 2394, 2395, 2396}};
constexpr UiRect kWeekBack{4, 214, 52, 272, -1};
constexpr UiRect kWeekOn{588, 214, 636, 272, -1};

// Updates of one scroll step, less one.
int32_t scroll_step(const Ui& ui) { return static_cast<int32_t>(ui.cadence * 0.05); }
int32_t zoom_updates(const Ui& ui) { return static_cast<int32_t>(ui.cadence * 0.2); }

int32_t selected_day(const TownScheduleScreen& r) { return (r.col + r.first_day) % kScheduleDays; }

// Gives -1 on the exit row as well as for an empty slot, so callers can treat both as having no
// tournament.
int32_t selected(const TownScheduleScreen& r) {
  if (r.row < 0 || r.row > 2) return -1;
  return r.slot_tournaments[r.row][selected_day(r)];
}

// Tournament 48 leaves the calendar once won.
bool shown(const World& w, int32_t t) {
  return t != -1 && !(t == kWonOnceTournament && story_tournament_won(w.story, 48));
}

// Returns a reference, so an index outside the list gets a static empty string that outlives the
// call.
const std::string& name_of(const std::vector<std::string>& names, int32_t i) {
  static const std::string none;
  return i >= 0 && static_cast<size_t>(i) < names.size() ? names[static_cast<size_t>(i)] : none;
}

void draw_slot(Ui& ui, SpriteSlot s) {
  if (s.sprite >= 0) ui.draw_sprite_entry(s);
}

SpriteSlot slot_at(Ui& ui, const std::string& table, int32_t n, float x, float y) {
  SpriteSlot s = town_schedule_slot(ui, table, n);
  s.x = x;
  s.y = y;
  return s;
}

// The header art and day numbers fade with the week-jump nudge.
void scale_alpha(SpriteSlot& s, float alpha_scale) {
  const uint32_t a = static_cast<uint32_t>(static_cast<int32_t>(alpha_scale * 255)) & 0xFFu;
  // The scale is applied as a bit mask on the alpha byte. For a colour with alpha 0xFF the result
  // is the scale itself: 0.5 gives 127, or 0x7F.
  s.color = (s.color & 0x00FFFFFFu) | ((s.color >> 24 & a) << 24);
}

void draw_cursor_and_exit(Ui& ui, const TownScheduleScreen& r) {
  if (r.row == kScheduleExitRow) {
    draw_slot(ui, town_schedule_slot(ui, "schedule_sprites_4", 1));
    draw_slot(ui, town_schedule_slot(ui, "schedule_sprites_4", 0));
    return;
  }
  // The cell cursor is left out while a scroll moves the columns under it and while the detail
  // window is open.
  if (!r.detail_open && r.scroll_phase == 0) {
    const float x = 157 + kColumnStep * static_cast<float>(r.col), y = 159 + kRowStep * static_cast<float>(r.row);
    draw_slot(ui, slot_at(ui, "schedule_sprites_3", 0, x, y));
    draw_slot(ui, slot_at(ui, "schedule_sprites_3", 1, x, y));
    SpriteSlot bar = town_schedule_slot(ui, "schedule_sprites_3", 2);
    // The bar takes only its x from the cursor; its y stays as the table has it, since it marks
    // the column and not the row.
    bar.x = x;
    draw_slot(ui, bar);
  }
  draw_slot(ui, town_schedule_slot(ui, "schedule_sprites_4", 1));
}

void draw_day_numbers(Ui& ui, const TownScheduleScreen& r) {
  if (!ui_find_table(ui, kScheduleFile, "schedule_day_digits")) return;
  std::vector<double> digits;
  ui_table_values(digits, ui, kScheduleFile, "schedule_day_digits", 11);
  for (int32_t k = 0; k < kScheduleColumns; ++k) {
    const int32_t n = (r.first_day + k) % kScheduleDays + 1;
    const float x = 206 + kColumnStep * static_cast<float>(k);
    SpriteSlot tens = slot_at(ui, "schedule_sprites_3", 4, x, 133);
    SpriteSlot units = slot_at(ui, "schedule_sprites_3", 5, x + 10, 133);
    // Digit d sits at entry 1 + d of the table, so day 37 takes entries 4 and 8.
    tens.sprite = static_cast<int32_t>(digits[static_cast<size_t>(1 + n / 10)]);
    units.sprite = static_cast<int32_t>(digits[static_cast<size_t>(1 + n % 10)]);
    scale_alpha(tens, r.alpha_scale);
    scale_alpha(units, r.alpha_scale);
    draw_slot(ui, tens);
    draw_slot(ui, units);
  }
}

// How a column moves in the current scroll step: flipped (sx), slid (dx)
// or not drawn.
struct ColumnMove {
  float sx = 1, dx = 0;
  bool hidden = false;
};

ColumnMove column_move(const TownScheduleScreen& r, int32_t k, int32_t n) {
  ColumnMove m;
  // Runs from 1 down to 0 as the timer runs out. At a very low cadence n is 0, and the test avoids
  // dividing by it.
  const float frac = n <= 0 ? 0.0f : static_cast<float>(r.scroll_timer) / static_cast<float>(n);
  const bool forward = r.scroll_dir > 0;
  // Going forward, the first column folds away and the last one unfolds; going back, they swap.
  const int32_t leaving = forward ? 0 : kScheduleColumns - 1, entering = kScheduleColumns - 1 - leaving;
  switch (r.scroll_phase) {
    case 1:
      if (k == leaving) m.sx = frac;
      break;
    case 2:
      // The window has already moved on by a day in this step, so the columns start one column off
      // and slide to their places. The entering column stays hidden until the third step unfolds
      // it.
      m.dx = (forward ? 1.0f : -1.0f) * kColumnStep * frac;
      m.hidden = k == entering;
      break;
    case 3:
      if (k == entering) m.sx = 1 - frac;
      break;
    default:
      break;
  }
  return m;
}

void draw_moved(Ui& ui, SpriteSlot s, const ColumnMove& m) {
  if (s.sprite < 0) return;
  s.x += m.dx;
  ui.draw_slot_centred(s, m.sx, 1);
}

void draw_cards(FrontEnd& fe, Ui& ui, const TownScheduleScreen& r) {
  const World& w = *fe.world;
  const int32_t n = scroll_step(ui);
  // first_day already holds the day the scroll ends on, so the days still to go are taken off.
  // After a jump from day 10 to 15 the window starts at 10, moves to 11 for the second and third
  // steps, and the next round starts at 11.
  int32_t window = r.first_day - r.scroll_dir;
  if (r.scroll_phase == 2 || r.scroll_phase == 3) window += r.scroll_dir > 0 ? 1 : r.scroll_dir < 0 ? -1 : 0;
  const bool have_marks = ui_find_table(ui, kScheduleFile, "schedule_marks") != nullptr;
  std::vector<double> marks;
  ui_table_values(marks, ui, kScheduleFile, "schedule_marks", 9);
  const SpriteSlot mark_style = town_schedule_slot(ui, "schedule_sprites_5", 3);
  const SpriteSlot card_style = town_schedule_slot(ui, "schedule_sprites_2", 3);
  for (int32_t k = 0; k < kScheduleColumns; ++k) {
    const ColumnMove m = column_move(r, k, n);
    if (m.hidden) continue;
    const bool lit = k == r.col && r.nudge_x == 0;
    // window can be negative after a wrap, and % keeps the sign, hence the second %. In a calendar
    // of 60 days, -2 becomes 58.
    const int32_t day = ((window + k) % kScheduleDays + kScheduleDays) % kScheduleDays;
    for (int32_t row = 0; row < 3; ++row) {
      const float x = 158 + kColumnStep * static_cast<float>(k), y = 159 + kRowStep * static_cast<float>(row);
      const int32_t t = r.slot_tournaments[row][day];
      const bool empty = !shown(w, t);
      const int32_t rule = empty ? -1 : story_tournament_rule(fe.story_tables, t);
      if (rule >= 0 && have_marks) {
        SpriteSlot mark = mark_style;
        mark.sprite = static_cast<int32_t>(marks[static_cast<size_t>(town_schedule_rule_category(rule))]);
        mark.x = x;
        mark.y = y;
        mark.color = r.scroll_phase == 0 && lit ? 0xFFFFFFFFu : 0xFF404040u;
        draw_moved(ui, mark, m);
      }
      SpriteSlot card = card_style;
      card.x = x;
      card.y = y;
      // The index is 2 for a night tournament plus 1 for a lit column: a lit night slot in row 1
      // takes kCards[1][3], which is 2400.
      if (empty)
        card.sprite = lit ? kEmptyCardLit : kEmptyCard;
      else
        card.sprite = kCards[row][2 * (story_tournament_row(fe.story_tables, t).night == 1) + lit];
      draw_moved(ui, card, m);
      // Tournaments 52 to 54 get no won mark even when they are won.
      if (!empty && story_tournament_won(w.story, static_cast<uint32_t>(t)) && (t < 52 || t > 54))
        draw_moved(ui, slot_at(ui, "schedule_sprites_2", 5, x, y), m);
    }
  }
}

// Each scroll step lasts N + 1 updates; three steps scroll one day.
void advance_scroll(const Ui& ui, TownScheduleScreen& r) {
  if (r.scroll_phase == 0) return;
  const int32_t n = scroll_step(ui);
  if (r.scroll_timer > 0) {
    --r.scroll_timer;
    return;
  }
  // At a cadence of 60 the timer starts at 3, so a step takes 4 updates, a day 12 and a jump of
  // five days 60.
  r.scroll_timer = n;
  if (r.scroll_phase < 3) {
    ++r.scroll_phase;
    return;
  }
  r.scroll_phase = 1;
  // scroll_dir is both the direction and the number of days left; it moves one towards 0 per day,
  // and 0 ends the scroll.
  r.scroll_dir += r.scroll_dir > 0 ? -1 : 1;
  if (r.scroll_dir == 0) r.scroll_phase = 0;
}

// Each cell gets the area of the empty card, whatever card is drawn in it. Entry 15, after the 15
// cells, is the exit.
void build_areas(Ui& ui, TownScheduleScreen& r) {
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t k = 0; k < kScheduleColumns; ++k)
      ui_sprite_rect(r.cell_areas[row * kScheduleColumns + k], ui, kEmptyCard,
                     158 + kColumnStep * static_cast<float>(k), 159 + kRowStep * static_cast<float>(row), false);
  ui_sprite_rect(r.cell_areas[15], ui, town_schedule_slot(ui, "schedule_sprites_4", 1).sprite, 261, 349, false);
}

void draw_glyph_line(Ui& ui, const std::string& text, float x, float y) {
  GlyphText g;
  ui_text_to_glyphs(g, ui, text);
  g.push_back(-1);
  ui.draw_glyphs(g, x, y, 265 - 257, 18, 18, kTextColour, 512, 0);
}

void draw_detail(FrontEnd& fe, Ui& ui, TownScheduleScreen& r) {
  const int32_t zoom = zoom_updates(ui);
  // f falls from 1 to 0 while the window grows from 0.3 to full size and moves from the chosen
  // cell to its table position. Half way, f is 0.5 and the scale 0.65.
  const float f = zoom <= 0 ? 0.0f : static_cast<float>(r.detail_timer) / static_cast<float>(zoom);
  const float s = 0.3f + 0.7f * (1 - f);
  SpriteSlot window = town_schedule_slot(ui, "schedule_sprites_4", 3);
  if (window.sprite >= 0) {
    window.x += f * (kColumnStep * static_cast<float>(r.col) - 12);
    window.y += f * (kRowStep * static_cast<float>(r.row) + 49);
    if (s < 1) window.flags |= 16;
    ui_draw_slot_scaled(ui, window, s, s);
  }
  // The text waits for the timer, because it is drawn at fixed places that fit only the full-sized
  // window.
  if (r.detail_timer > 0) {
    --r.detail_timer;
    return;
  }
  screens::draw_table_list(ui, kScheduleFile, "schedule_sprites_5");
  const int32_t t = selected(r);
  draw_glyph_line(ui, name_of(fe.roster_tables.tournament_names, t), 184, 157);
  const int32_t rule = story_tournament_rule(fe.story_tables, t);
  if (rule < 0) return;  // no rule: no rule name, lines or fee
  draw_glyph_line(ui, name_of(fe.roster_tables.rule_names, rule), 184, 192);
  town_draw_rule_lines(ui, fe.story_tables, fe.roster_tables, t, 184, 227, 265);
  const int64_t fee = story_rule_row(fe.story_tables, rule).entry_fee;
  // The fee goes through twice, first with the measure flag for its width and then to be drawn.
  // The money mark's x depends on that width: 60 puts it at 126.
  const int32_t width =
      ui_draw_number(ui, kNumberSeparators | kNumberMeasure, fee, 0, 184, 334, 265, kTextColour, 9, 0, 10, 3);
  ui_draw_number(ui, kNumberSeparators, fee, 0, 184, 334, 265, kTextColour, 9, 0, 10, 3);
  ui_draw_sprite(ui, kMoneyMark, 186 - static_cast<float>(width), 334, 265, 0xFFFFFFFFu, 0, 1);
}

void set_up(FrontEnd& fe, Ui& ui, TownScheduleScreen& r) {
  ui.use_texture_set(1680, -1);
  ui.use_texture_set(1667, -1);
  ui_timeline_open(ui, r.meter, "level_meter_a");
  const StoryProgress& story = fe.world->story;
  r.first_day = town_schedule_first_day(story.day);
  for (uint32_t s = 0; s < 3; ++s)
    for (uint32_t d = 0; d < kScheduleDays; ++d) {
      // Other negative results are folded into -1, because shown and town_schedule_help_line test
      // for exactly that value.
      const int32_t t = story_slot_tournament(story, fe.story_tables, d, s);
      r.slot_tournaments[s][d] = t < 0 ? -1 : t;
    }
  // Needs first_day and slot_tournaments in place, since it looks up the selected tournament
  // through both.
  town_schedule_help_line(fe, ui, r);
  if (r.return_state == 8)
    music_menu_shuffle(fe.jukebox);
  else
    ui.play_music(12, true);
  r.fade_ticks = town_hub::half_second(ui);
  ui.fade_in(static_cast<float>(r.fade_ticks));
  fe.screen.phase = kSchedulePhaseFadeIn;
}

// first_day takes its final value at once, and draw_cards works back from it while the scroll
// runs. Adding kScheduleDays - 1 is a step of one day back that cannot go negative.
void scroll_day(const Ui& ui, TownScheduleScreen& r, int32_t dir) {
  r.first_day = (r.first_day + (dir > 0 ? 1 : kScheduleDays - 1)) % kScheduleDays;
  r.scroll_dir = dir;
  r.scroll_timer = scroll_step(ui);
  r.scroll_phase = 1;
}

void week_jump(Ui& ui, TownScheduleScreen& r) {
  if (r.scroll_dir != 0) return;
  PadState snap;
  frontend_menu_pad_snapshot(snap, ui);
  const bool click = ui.pointer.pressed != 0;
  const bool on = (click && ui.pointer.over_rect(kWeekOn)) || (snap.pressed & 0x8000);
  const bool back = (click && ui.pointer.over_rect(kWeekBack)) || (snap.pressed & 0x4000);
  if (on) {
    r.col = 0;
    r.nudge_left = 20;
    r.first_day = (r.first_day + 5) % kScheduleDays;
    r.scroll_dir = 5;
  } else if (back) {
    r.col = kScheduleColumns - 1;
    r.nudge_right = 20;
    // In a calendar of 60 days, adding 55 goes back five days without a negative value on the left
    // of %.
    r.first_day = (r.first_day + 55) % kScheduleDays;
    r.scroll_dir = -5;
  } else {
    return;
  }
  r.scroll_phase = 1;
  r.scroll_timer = scroll_step(ui);
  ui_play_sound(ui, 0, 4);
  r.nudge_frame = 1;
}

void start_exit(Ui& ui, TownScheduleScreen& r) {
  ui_play_sound(ui, 0, 5);
  r.fade_ticks = town_hub::half_second(ui);
  ui.fade_out(static_cast<float>(r.fade_ticks), 0);
  r.exiting = 1;
}

void slot_row(FrontEnd& fe, Ui& ui, TownScheduleScreen& r) {
  if (frontend_menu_accept(ui, &r.cell_areas[r.row * kScheduleColumns + r.col])) {
    ui_play_sound(ui, 0, 5);
    // An empty slot still makes the sound but opens nothing, so draw_detail gets a tournament that
    // is shown.
    if (!shown(*fe.world, selected(r))) return;
    r.detail_open = 1;
    r.detail_timer = zoom_updates(ui);
    return;
  }
  if (frontend_menu_cancel(ui)) {
    ui_play_sound(ui, 0, 4);
    r.row = kScheduleExitRow;
    return;
  }
  // Saved because the step call changes col. Only a step outwards from an edge column scrolls the
  // window, and col is then put back at that edge whatever the call left in it.
  const int32_t old = r.col;
  const int step = frontend_menu_step_cursor(ui, r.col, 0, kScheduleColumns, 0x17, 0, 4, nullptr);
  if (step < 0 && old == 0) {
    r.col = 0;
    scroll_day(ui, r, -1);
  } else if (step > 0 && old == kScheduleColumns - 1) {
    r.col = kScheduleColumns - 1;
    scroll_day(ui, r, 1);
  }
  // A column step ends the update here and a row step on the next line, so a week jump is looked
  // at only when the cursor did not move.
  if (step != 0) return;
  if (frontend_menu_step_cursor(ui, r.row, 0, 4, 0x16, 0, 3, nullptr) != 0) return;
  week_jump(ui, r);
}

void cursor(FrontEnd& fe, Ui& ui, TownScheduleScreen& r) {
  // The grid becomes one index for the pointer: row 1, column 2 is 7, and the exit is 15. The
  // literal 15 fits a grid of five columns, so it has to change along with kScheduleColumns.
  int i = r.row == kScheduleExitRow ? 15 : r.row * kScheduleColumns + r.col;
  if (frontend_menu_step_cursor(ui, i, 0, 16, 0x40, 0, 4, r.cell_areas) != 0) {
    r.row = i / kScheduleColumns;
    // The column is kept on the way to the exit, so stepping back up returns to the same one.
    if (i != 15) r.col = i % kScheduleColumns;
  }
  if (r.row == kScheduleExitRow) {
    if (frontend_menu_accept(ui, &r.cell_areas[15]))
      start_exit(ui, r);
    else
      frontend_menu_step_cursor(ui, r.row, 0, 4, 0x16, 0, 3, nullptr);
  } else {
    slot_row(fe, ui, r);
  }
  if (r.row >= 0 && r.row <= 2) town_schedule_help_line(fe, ui, r);
}

void interactive(FrontEnd& fe, Ui& ui, TownScheduleScreen& r) {
  if (r.exiting) {
    ui.blink_base = ui.frame_counter;
    town_schedule_draw(fe, ui, r);
    // The screen is drawn before this test, so it stays visible under the fade until the ticks run
    // out and the exit code is set.
    if (r.fade_ticks-- > 0) return;
    r.music.active = 0;
    fe.exit_code = r.return_state == 8 ? 1 : 0;
    fe.screen.phase = kSchedulePhaseDone;
    return;
  }
  if (r.nudge_frame) {
    if (r.nudge_left > 0) {
      const int32_t was = r.nudge_left--;
      r.nudge_x = 32 * was - 672;
      r.alpha_scale = 0.05f * static_cast<float>(r.nudge_left);
    } else if (r.nudge_right > 0) {
      const int32_t was = r.nudge_right--;
      r.nudge_x = 672 - 32 * was;
      r.alpha_scale = 0.05f * static_cast<float>(r.nudge_right);
    }
    town_schedule_draw(fe, ui, r);
    // The nudge lasts for one draw. While nudge_x is not 0 no card is lit, and alpha_scale dims
    // the header and the day digits; both go back to rest here.
    r.nudge_x = 0;
    r.alpha_scale = 1.0f;
    r.nudge_frame = 0;
  } else {
    town_schedule_draw(fe, ui, r);
  }
  // Input waits until the scroll has ended, so first_day cannot change again under a running
  // animation.
  if (r.scroll_phase != 0) return;
  if (r.detail_open) {
    if (frontend_menu_cancel(ui)) {
      ui_play_sound(ui, 0, 8);
      r.detail_open = 0;
    }
    return;
  }
  cursor(fe, ui, r);
}

}  // namespace

int32_t town_schedule_first_day(int32_t story_day) {
  // The unsigned conversion keeps the result from being negative, so it can index slot_tournaments
  // for any story day.
  return static_cast<int32_t>(static_cast<uint32_t>(story_day) % kScheduleDays);
}

// The result indexes the values of "schedule_marks" in draw_cards, so it has to stay within that
// table. Rules without a case of their own, such as 5 to 21, share 7.
int32_t town_schedule_rule_category(int32_t rule) {
  switch (rule) {
    case 0:
      return 6;
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
      return 4;
    case 4:
      return 5;
    case 22:
      return 1;
    case 23:
      return 0;
    default:
      return 7;
  }
}

SpriteSlot town_schedule_slot(Ui& ui, const std::string& table, int32_t n) {
  SpriteSlot s;
  ui_table_slot(s, ui, kScheduleFile, table, n);
  return s;
}

void town_schedule_help_line(FrontEnd& fe, Ui& ui, TownScheduleScreen& r) {
  const int32_t t = selected(r);
  // An empty slot leaves the old text in the ticker; town_schedule_draw does not show the ticker
  // there.
  if (t == -1) return;
  std::string tail;
  ui_game_text(tail, ui, "str.19caa0");
  const std::string text = name_of(fe.roster_tables.tournament_names, t) + tail;
  GlyphText glyphs;
  ui_text_to_glyphs(glyphs, ui, text);
  // The line is asked for every update; only a new text starts it over.
  if (glyphs == r.help_ticker.text) return;
  ui_ticker_set(ui, r.help_ticker, 0, 72, text, 0, 0, 640, 480);
}

void town_schedule_draw(FrontEnd& fe, Ui& ui, TownScheduleScreen& r) {
  const World& w = *fe.world;
  town_hub::draw_counters(ui, w, 264);
  screens::draw_table_list(ui, kScheduleFile, "schedule_sprites");
  SpriteSlot header = town_schedule_slot(ui, "schedule_sprites", 4);
  scale_alpha(header, r.alpha_scale);
  draw_slot(ui, header);
  draw_cursor_and_exit(ui, r);
  if (r.scroll_phase != 0 && r.scroll_dir != 0)
    draw_slot(ui, town_schedule_slot(ui, "schedule_sprites_2", r.scroll_dir > 0 ? 1 : 0));
  draw_slot(ui, town_schedule_slot(ui, "schedule_sprites", 6));
  draw_slot(ui, town_schedule_slot(ui, "schedule_sprites", 7));
  if (r.scroll_phase == 0 && r.row <= 2 && shown(w, selected(r))) ui.draw_ticker(r.help_ticker, 0xFFFFFFFFu, 263);
  draw_day_numbers(ui, r);
  draw_cards(fe, ui, r);
  // Comes after the cards, so they are drawn with the step as it stands before the timer moves. A
  // second call of town_schedule_draw in one update would run the scroll at double speed.
  advance_scroll(ui, r);
  build_areas(ui, r);
  if (r.scroll_phase == 0 && r.detail_open) draw_detail(fe, ui, r);
}

void town_draw_rule_line(Ui& ui, const std::string& text, float x, float y, uint32_t layer) {
  GlyphText g;
  ui_text_to_glyphs(g, ui, text);
  // An end mark already present is taken off first, so the limit of 20 counts glyphs alone and
  // exactly one -1 is added behind them.
  if (!g.empty() && g.back() == -1) g.pop_back();
  if (g.size() > 20) g.resize(20);
  g.push_back(-1);
  ui.draw_glyphs(g, x, y, static_cast<int32_t>(layer) - 257, 18, 18, kTextColour, 20, 0);
}

void town_draw_rule_lines(Ui& ui, const StoryTables& story, const RosterTables& roster, int32_t t, float x, float y,
                          uint32_t layer) {
  const int32_t rule = story_tournament_rule(story, t);
  if (rule < 0) return;
  const TournamentRule& row = story_rule_row(story, rule);
  const std::string& subtitle = name_of(roster.rule_subtitles, rule);
  std::string fixed;
  ui_game_text(fixed, ui, "str.17bd82");
  bool legs = false;
  // A leg class counts unless it is negative or 8; a row holding just -1 and 8 leaves legs false,
  // and the second line shows the fixed text.
  for (int32_t c : row.leg_classes) legs = legs || (c >= 0 && c != 8);
  town_draw_rule_line(ui, row.body_class == 7 ? fixed : subtitle, x, y, layer);
  town_draw_rule_line(ui, legs ? subtitle : fixed, x, y + 35, layer);
  town_draw_rule_line(ui, row.extra == 0 || row.extra == 1 ? subtitle : fixed, x, y + 70, layer);
}

void town_schedule_enter(FrontEnd& fe, Ui&) {
  TownScheduleScreen& r = fe.screen.record<TownScheduleScreen>();
  // The state before this one is kept because it later chooses the music and the exit code.
  r.return_state = fe.previous;
}

void town_schedule_update(FrontEnd& fe, Ui& ui) {
  if (!fe.world) return;
  TownScheduleScreen& r = fe.screen.record<TownScheduleScreen>();
  ui_timeline_draw(ui, r.meter);
  ui_music_ticker_draw(ui, r.music);
  if (r.return_state == 8) music_menu_step(fe.jukebox, ui, 1.0f, fe.tick);
  switch (fe.screen.phase) {
    case 0:
      set_up(fe, ui, r);
      break;
    case kSchedulePhaseFadeIn:
      ui.blink_base = ui.frame_counter;
      town_schedule_draw(fe, ui, r);
      // Input starts only after the fade: with fade_ticks at 30 this passes on the 31st update,
      // and interactive runs from the one after.
      if (r.fade_ticks-- > 0) break;
      ui_music_ticker_start(ui, r.music, 0, 419, 23);
      fe.screen.phase = kSchedulePhaseActive;
      break;
    case kSchedulePhaseActive:
      interactive(fe, ui, r);
      break;
    default:
      town_schedule_draw(fe, ui, r);
      break;
  }
}

void town_schedule_leave(FrontEnd&, Ui& ui) { town_hub::leave_screen(ui); }

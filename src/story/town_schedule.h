// The schedule (state 32): the 60-day story cycle, five days a page with
// each day's three tournament slots as day or night cards, rule marks and
// won stamps. The cursor scrolls a day past either edge, the triggers or
// the arrows jump a week, and a slot opens a window with the tournament's
// name, rule, rule lines and entry fee. The rule lines serve the job map too.
#pragma once
#include <cstdint>
#include <string>

#include "src/ui/anchors.h"
#include "src/ui/glyph_text.h"
#include "src/ui/numbers.h"
#include "src/ui/timelines.h"

struct FrontEnd;
struct Ui;
struct StoryTables;
struct RosterTables;

inline constexpr int32_t kScheduleDays = 60;
inline constexpr int32_t kScheduleColumns = 5;
inline constexpr int32_t kScheduleExitRow = 3;

// Rebuilt at each entry of the state.
struct TownScheduleScreen {
  int32_t return_state = 0;
  int32_t slot_tournaments[3][kScheduleDays] = {};  // -1 none
  int32_t col = 0;
  int32_t row = 0;        // 0..2 a slot, 3 the exit button
  int32_t first_day = 0;  // the day in column 0, 0..59
  int32_t fade_ticks = 0;
  int32_t nudge_left = 0, nudge_right = 0;  // count down in nudge updates only
  int32_t nudge_x = 0;                      // not 0: the nudge update, no column highlight
  int32_t scroll_phase = 0;                 // 0 idle, 1..3 the steps of one day's scroll
  int32_t scroll_timer = 0;
  int32_t scroll_dir = 0;  // days still to scroll, forward positive
  float alpha_scale = 1.0f;
  uint8_t detail_open = 0;
  int32_t detail_timer = 0;  // updates left of the window's zoom
  TextTicker help_ticker;
  uint8_t exiting = 0;
  uint8_t nudge_frame = 0;
  UiRect cell_areas[16];  // slot row x 5 + column; 15 the exit button
  TimelinePlayer meter;
  MusicTicker music;
};

void town_schedule_enter(FrontEnd& fe, Ui& ui);
void town_schedule_update(FrontEnd& fe, Ui& ui);
void town_schedule_leave(FrontEnd& fe, Ui& ui);
void town_schedule_draw(FrontEnd& fe, Ui& ui, TownScheduleScreen& r);
void town_schedule_help_line(FrontEnd& fe, Ui& ui, TownScheduleScreen& r);
// A copy of slot n of a schedule table; sprite -1 when missing.
SpriteSlot town_schedule_slot(Ui& ui, const std::string& table, int32_t n);
// The column 0 day for a story day as the story reads days: unsigned, mod
// 60, so a saved day outside 0..59 still names a day of the cycle.
int32_t town_schedule_first_day(int32_t story_day);
// The "schedule_marks" number of a rule: its category.
int32_t town_schedule_rule_category(int32_t rule);

// The three rule lines of tournament t (none for a tournament without a
// rule), 35 pixels apart from (x, y).
void town_draw_rule_lines(Ui& ui, const StoryTables& story, const RosterTables& roster, int32_t t, float x, float y,
                          uint32_t layer);
// One line of at most 20 glyphs.
void town_draw_rule_line(Ui& ui, const std::string& text, float x, float y, uint32_t layer);

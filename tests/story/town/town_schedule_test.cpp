// The schedule over a small layout: day scrolls and week jumps with their
// lengths, the nudge, day numbers across the cycle's end, rule marks and
// cards, tournament 48 once won, stamps, the detail window's zoom, the rule
// lines, the exit by return state and a saved day outside the cycle.
#include <gtest/gtest.h>

#include <cmath>

#include "src/story/story.h"
#include "src/story/town_schedule.h"
#include "tests/story/town/town_hub_fixture.h"

namespace {

using namespace town_hub_test;

constexpr uint16_t kLeftTrigger = 0x4000, kRightTrigger = 0x8000;
// The fixture gives each slot its own image number, so a test can find a drawn quad by its image
// alone.
constexpr int32_t kDetailWindow = 333, kDetailArt = 340, kStamp = 315;

SpriteSlot slot(int32_t image, float x = 0, float y = 0) { return SpriteSlot{image, x, y, 257, 0xFFFFFFFFu, 1, 0}; }

// SetUp lays out small sprite tables and open() brings the schedule to phase 2, where it takes
// input. Tests then change the screen record directly through cal() and check the next update's
// draw list.
struct ScheduleTest : TownFixture {
  void SetUp() override {
    TownFixture::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the tables would be filled on a half-built fixture.
    if (HasFatalFailure()) return;
    ui.game_text_tried = true;  // no text file: the fixed rule text is empty
    table("schedule", "schedule_sprites").sprite_slots = {slot(300), slot(-1),  slot(302), slot(303),
                                                          slot(304), slot(305), slot(306), slot(307)};
    table("schedule", "schedule_sprites_2").sprite_slots = {slot(310), slot(311), slot(312),
                                                            slot(313), slot(314), slot(kStamp)};
    table("schedule", "schedule_sprites_3").sprite_slots = {slot(320), slot(321), slot(322, 0, 400),
                                                            slot(323), slot(324), slot(325)};
    table("schedule", "schedule_sprites_4").sprite_slots = {slot(330), slot(331), slot(332),
                                                            slot(kDetailWindow, 100, 120)};
    table("schedule", "schedule_sprites_5").sprite_slots = {slot(kDetailArt), slot(-1), slot(342), slot(343)};
    // Digit d sits at index d + 1 as image 350 + d, behind a leading entry of 349. The day number
    // test subtracts 350 to get the digit back.
    std::vector<double> digits{349};
    for (int d = 0; d < 10; ++d) digits.push_back(350 + d);
    numbers("schedule", "schedule_day_digits", digits);
    std::vector<double> marks;
    for (int m = 0; m < 9; ++m) marks.push_back(360 + m);
    numbers("schedule", "schedule_marks", marks);
    set_cadence(32, 60);
    // Day 10 is the opening day of several tests, so its four tournament entries are emptied here.
    for (int k = 0; k < 4; ++k) fe.story_tables.days[10].tournament[k] = -1;
  }
  TownScheduleScreen& cal() { return fe.screen.record<TownScheduleScreen>(); }
  // The saved day has to be written before enter(), because the screen takes its first column from
  // it on opening.
  void open(int32_t from, int32_t day) {
    world->story.day = day;
    enter(32, from);
    ASSERT_TRUE(run_to_phase(2));
  }
  // Returns 0 if nothing is scrolling. The limit of 500 ends a scroll that never rests, so the
  // caller's comparison fails instead of the test hanging.
  int updates_to_rest() {
    int n = 0;
    while (cal().scroll_phase != 0 && n < 500) {
      update();
      ++n;
    }
    return n;
  }
  // Glyph quads drawn on the line at y.
  size_t glyphs_at(float y) const {
    // The exact float comparison works because the tests use whole-number line positions. Each
    // matching quad adds 1.
    size_t n = 0;
    for (const SpriteQuad& q : ui.sprites) n += q.texture_ref == kGlyphAtlasSprite && q.position[1] == y;
    return n;
  }
};

// Only a fresh press at the edge column scrolls. A held key, which arrives through pad.repeat,
// stops there.
TEST_F(ScheduleTest, FreshPressesPastTheEdgesScrollADay) {
  for (int32_t cadence : {60, 30}) {
    set_cadence(32, cadence);
    open(13, 10);
    EXPECT_EQ(cal().first_day, 10);
    for (int i = 0; i < 4; ++i) {
      press(kRight);
      update();
    }
    ASSERT_EQ(cal().col, 4);
    for (int i = 0; i < 3; ++i) {  // held: stops at the edge
      ui.pad.repeat = kRight;
      update();
    }
    EXPECT_EQ(cal().first_day, 10);
    press(kRight);
    update();
    EXPECT_EQ(cal().col, 4);
    EXPECT_EQ(cal().first_day, 11);
    EXPECT_EQ(cal().scroll_dir, 1);
    // The cut matters at the lower rate: 60 gives n = 3 and 12 updates, while 30 gives 1.5, cut to
    // 1, and 6 updates. One day takes three phases of n + 1 updates.
    const int n = static_cast<int>(cadence * 0.05);
    EXPECT_EQ(updates_to_rest(), 3 * (n + 1)) << cadence;
    EXPECT_EQ(cal().scroll_dir, 0);
    for (int i = 0; i < 4; ++i) {
      press(kLeft);
      update();
    }
    press(kLeft);
    update();
    EXPECT_EQ(cal().col, 0);
    EXPECT_EQ(cal().first_day, 10);
    EXPECT_EQ(updates_to_rest(), 3 * (n + 1));
  }
}

// Five days on from 58 is 63, which wraps to day 3 in the cycle of 60. A jump right puts the
// cursor in the first column, a jump left in the last.
TEST_F(ScheduleTest, WeekJumpsScrollFiveDaysWithTheNudge) {
  open(13, 58);
  cal().col = 2;
  press(kRightTrigger);
  update();
  EXPECT_EQ(cal().first_day, 3);
  EXPECT_EQ(cal().col, 0);
  EXPECT_EQ(cal().nudge_left, 20);
  EXPECT_EQ(plays_of(0, 4), 1);
  // The nudge update: dimmed header, no column highlighted.
  update();
  // The header's alpha follows the nudge count: 19 of 20 left gives 0.95, and 0.95 * 255 is cut to
  // 242.
  EXPECT_EQ(cal().nudge_left, 19);
  EXPECT_EQ(only(304).colour >> 24, static_cast<uint32_t>(0.95f * 255));
  for (int32_t lit : {2403, 2405, 2398, 2400, 2394, 2396, 2357}) EXPECT_TRUE(drawn(lit).empty()) << lit;
  EXPECT_EQ(cal().nudge_x, 0);
  EXPECT_EQ(cal().alpha_scale, 1.0f);
  update();
  EXPECT_EQ(only(304).colour >> 24, 0xFFu);
  press(kLeftTrigger);  // ignored while the scroll runs
  update();
  EXPECT_EQ(cal().first_day, 3);
  // Three updates have already run since the one that took the press, hence the + 3. Five days of
  // 3 phases with 4 updates each make 60.
  EXPECT_EQ(updates_to_rest() + 3, 15 * 4);
  press(kLeftTrigger);
  update();
  // Going back, 3 - 5 = -2 wraps to 58.
  EXPECT_EQ(cal().first_day, 58);
  EXPECT_EQ(cal().col, 4);
  EXPECT_EQ(cal().scroll_dir, -5);
}

// Stored days count from 0 and are shown from 1, so first day 58 reads 59, 60, 1, 2, 3.
TEST_F(ScheduleTest, DayNumbersRunOverTheEndOfTheCycle) {
  open(13, 58);
  const int shown[5] = {59, 60, 1, 2, 3};
  for (int k = 0; k < 5; ++k) {
    const float x = 206.0f + 83 * k;
    // A digit that is not drawn stays -1 and fails the check, so days 1 to 3 must draw a zero for
    // their tens.
    int tens = -1, units = -1;
    for (const SpriteQuad& q : ui.sprites) {
      if (q.position[1] != 133) continue;
      if (q.position[0] == x) tens = q.texture_ref - kUiImageBase - 350;
      if (q.position[0] == x + 10) units = q.texture_ref - kUiImageBase - 350;
    }
    EXPECT_EQ(tens, shown[k] / 10) << k;
    EXPECT_EQ(units, shown[k] % 10) << k;
  }
}

TEST_F(ScheduleTest, CardsMarksStampsAndTheWonOnceTournament) {
  for (int32_t t : {5, 48, 51, 52, 53, 54}) fe.story_tables.tournaments[t].night = t == 51 ? 1 : 0;
  fe.story_tables.tournaments[5].rule = 22;
  fe.story_tables.tournaments[51].rule = 3;
  for (int32_t t : {48, 51, 52, 53, 54}) world->story.tournament_won[t] = 1;
  open(13, 10);
  // The slots are overwritten after opening, since entering the screen fills them. The update
  // below then draws the new contents.
  TownScheduleScreen& r = cal();
  // Column 0 (selected): 5, 48, 51; column 1: 52, 53, 54.
  r.slot_tournaments[0][10] = 5;
  r.slot_tournaments[1][10] = 48;
  r.slot_tournaments[2][10] = 51;
  for (int row = 0; row < 3; ++row) {
    r.slot_tournaments[row][11] = 52 + row;
    // Days 12 to 14 fill the three remaining columns. They are emptied so that only() meets a
    // single quad of each lit image.
    for (int day = 12; day < 15; ++day) r.slot_tournaments[row][day] = -1;
  }
  update();
  EXPECT_EQ(only(2403).position[0], 158);        // row 0, day, lit
  // Rows are 62 apart from y = 159, which puts row 1 at 221 and row 2 at 283.
  EXPECT_EQ(only(2357).position[1], 159 + 62);   // 48 won: an empty card
  EXPECT_EQ(only(2396).position[1], 159 + 124);  // row 2, night, lit
  EXPECT_EQ(only(360 + 1).colour, 0xFFFFFFFFu);  // rule 22, white in the lit column
  EXPECT_EQ(only(360 + 4).colour, 0xFFFFFFFFu);  // rule 3
  const std::vector<SpriteQuad> stamps = drawn(kStamp);
  ASSERT_EQ(stamps.size(), 1u);  // 51 only: never 48 (empty), 52, 53 or 54
  EXPECT_EQ(stamps[0].position[1], 159 + 124);
  // Column 1 starts at 158 + 83 = 241. The position test keeps the lit column's marks out, as only
  // unselected columns are dimmed to 0xFF404040.
  for (const SpriteQuad& q : drawn(360 + town_schedule_rule_category(fe.story_tables.tournaments[52].rule)))
    if (q.position[0] >= 158 + 83) {
      EXPECT_EQ(q.colour, 0xFF404040u);
    }
  // 48 cannot be opened; 51 can.
  press(kDown);
  update();
  ASSERT_EQ(r.row, 1);
  // The cursor may rest on the empty card, and accept there counts one play of (0, 5) although no
  // window opens.
  press(kA);
  update();
  EXPECT_FALSE(r.detail_open);
  EXPECT_EQ(plays_of(0, 5), 1);
  press(kDown);
  update();
  press(kA);
  update();
  EXPECT_TRUE(r.detail_open);
}

// Rules 0 to 4, 22 and 23 have categories of their own, and the other rules share 7.
TEST_F(ScheduleTest, RuleCategories) {
  const int32_t expected[28] = {6, 2, 3, 4, 5, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 1, 0, 7, 7, 7, 7};
  for (int32_t rule = 0; rule < 28; ++rule) EXPECT_EQ(town_schedule_rule_category(rule), expected[rule]) << rule;
}

// The window starts small near the chosen slot and grows into its layout place at (100, 120).
// Cancel closes it and leaves the cursor on its row, unlike cancel with no window open, which
// moves to the exit.
TEST_F(ScheduleTest, DetailWindowZoomsOutOfTheSlotAndCancelCloses) {
  fe.story_tables.tournaments[5].rule = 2;
  fe.story_tables.rules[2].entry_fee = 1500;
  open(13, 10);
  cal().slot_tournaments[0][12] = 5;
  cal().col = 2;
  press(kA);
  update();
  ASSERT_TRUE(cal().detail_open);
  // At 60 updates a second this is 12, so the loop checks 13 frames, both ends included.
  const int zoom = static_cast<int>(60 * 0.2);
  for (int k = zoom; k >= 0; --k) {
    update();
    // f falls from 1 to 0. At k = 6 it is 0.5, so the scale is 0.65, the width 6.5 and the
    // position (177, 144.5).
    const float f = static_cast<float>(k) / static_cast<float>(zoom);
    const float s = 0.3f + 0.7f * (1 - f);
    const SpriteQuad q = only(kDetailWindow);
    EXPECT_FLOAT_EQ(q.size[0], 10 * s) << k;
    EXPECT_FLOAT_EQ(q.position[0], 100 + f * (83 * 2 - 12)) << k;
    EXPECT_FLOAT_EQ(q.position[1], 120 + f * 49) << k;
    // Flag 16 is set only while the window is below full size, and the artwork waits for the last
    // frame.
    EXPECT_EQ((q.flags & 16) != 0, s < 1) << k;
    EXPECT_EQ(drawn(kDetailArt).size(), k == 0 ? 1u : 0u) << k;
  }
  press(kA);  // does nothing while open
  update();
  EXPECT_TRUE(cal().detail_open);
  press(kBack);
  update();
  EXPECT_FALSE(cal().detail_open);
  EXPECT_EQ(plays_of(0, 8), 1);
  EXPECT_EQ(cal().row, 0);
}

TEST_F(ScheduleTest, RuleLinesTellTheRulesLimits) {
  ui.font.glyph_of['A'] = 1;
  ui.font.glyph_of['B'] = 2;
  fe.roster_tables.rule_subtitles.assign(28, "AB");
  // Body class decides the first line, the leg classes the second and extra the third. In the
  // third row, a leg class of 0 behind 8, 8 and -1 is enough for a subtitle. Extra gives one for 0
  // and 1, but not for -1 or 2.
  struct Case {
    int32_t body;
    int32_t legs[4];
    int32_t extra;
    size_t lines[3];  // glyphs on each line: the subtitle's 2, or the empty fixed text
  } cases[] = {
      {7, {8, -1, -1, -1}, -1, {0, 0, 0}},
      {2, {3, -1, -1, -1}, 1, {2, 2, 2}},
      {7, {8, 8, -1, 0}, 0, {0, 2, 2}},
      {1, {-1, -1, -1, -1}, 2, {2, 0, 0}},
  };
  for (const Case& c : cases) {
    TournamentRule& rule = fe.story_tables.rules[4];
    rule.body_class = c.body;
    std::copy(std::begin(c.legs), std::end(c.legs), rule.leg_classes);
    rule.extra = c.extra;
    fe.story_tables.tournaments[9].rule = 4;
    // Lines are drawn directly, without opening the screen, so the list must be emptied or the
    // previous case's glyphs would be counted too.
    ui.clear_draw_list();
    town_draw_rule_lines(ui, fe.story_tables, fe.roster_tables, 9, 184, 227, 265);
    EXPECT_EQ(glyphs_at(227), c.lines[0]) << c.body;
    EXPECT_EQ(glyphs_at(262), c.lines[1]) << c.body;
    EXPECT_EQ(glyphs_at(297), c.lines[2]) << c.body;
  }
  ui.clear_draw_list();
  fe.story_tables.tournaments[9].rule = -1;  // no rule row: no lines
  town_draw_rule_lines(ui, fe.story_tables, fe.roster_tables, 9, 184, 227, 265);
  EXPECT_TRUE(ui.sprites.empty());
  // A subtitle of 30 letters is cut to 20 glyphs on its line.
  fe.roster_tables.rule_subtitles.assign(28, std::string(30, 'A'));
  fe.story_tables.tournaments[9].rule = 4;
  fe.story_tables.rules[4].body_class = 2;
  town_draw_rule_lines(ui, fe.story_tables, fe.roster_tables, 9, 184, 227, 265);
  EXPECT_EQ(glyphs_at(227), 20u);
}

// Row 3, below the three slot rows, is the exit. Cancel only moves the cursor there, with the
// screen still in phase 2, and accept on that row starts the way out.
TEST_F(ScheduleTest, CancelGoesToTheExitAndItsAcceptLeavesByTheReturnState) {
  struct Case {
    int32_t from, exit, next;
  } cases[] = {{8, 1, 8}, {13, 0, 13}, {14, 0, 13}};
  for (const Case& c : cases) {
    open(c.from, 10);
    press(kBack);
    update();
    EXPECT_EQ(cal().row, 3);
    EXPECT_EQ(fe.screen.phase, 2);
    press(kA);
    update();
    EXPECT_TRUE(cal().exiting);
    ASSERT_TRUE(run_to_phase(3));
    EXPECT_EQ(fe.exit_code, c.exit);
    int32_t next = -1;
    // Following the exit code to the next state shows that entering from 14 leads to 13, the same
    // as entering from 13 itself.
    ASSERT_TRUE(state_next_rule(fe, 32, fe.exit_code, next));
    EXPECT_EQ(next, c.next);
  }
}

// The day is taken as an unsigned 32-bit number, then modulo 60. -1 becomes 4294967295, which
// leaves 15, and INT32_MIN becomes 2147483648, which leaves 8.
TEST_F(ScheduleTest, SavedDaysOutsideTheCycleReadAsTheStoryReadsThem) {
  struct Case {
    int32_t day, first;
  } cases[] = {{-3, 13}, {-1, 15}, {59, 59}, {60, 0}, {125, 5}, {INT32_MIN, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(town_schedule_first_day(c.day), c.first) << c.day;
    open(13, c.day);
    EXPECT_EQ(cal().first_day, c.first);
    // The selected column's slot reads within the row of that day.
    EXPECT_EQ(cal().slot_tournaments[0][c.first],
              story_slot_tournament(world->story, fe.story_tables, static_cast<uint32_t>(c.first), 0) < 0
                  ? -1
                  : story_slot_tournament(world->story, fe.story_tables, static_cast<uint32_t>(c.first), 0));
    // Moving the cursor once more runs the input and drawing code with the reduced day, including
    // day 59, whose later columns wrap to the cycle's start.
    press(kRight);
    update();
  }
}

}  // namespace

// The record screen: value and time strings, row colours and their gold
// flashes against a python model, the rumble page's rows with no battles,
// the completion percentage, the record tables with the id cap, the way out
// by return state, and the tournament pages: the menu's slide and greying,
// area cells with tournament 14's secret, side faces and flips, the cursor
// kept off empty side cells, and the queued trophies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "framework/lsexp/sexp.h"
#include "src/story/town_record.h"
#include "tests/fixtures/run_command.h"
#include "tests/story/menus/town_menus_fixture.h"

namespace {

using namespace town_menus_test;

// Glyph codes for the tests: unit string i is 100 + i and digit d is 10 + d, so an expected row
// can be read off its numbers.
constexpr int16_t kBlank = 100, kSep = 103, kColon = 104;
constexpr int16_t digit(int d) { return static_cast<int16_t>(10 + d); }

// Tests tell sprites apart by their image number, so the slots differ in image and place and share
// the rest.
SpriteSlot slot(int32_t image, float x = 0, float y = 0) { return SpriteSlot{image, x, y, 257, 0xFFFFFFFFu, 1, 0}; }

// Unit strings 100..107 and digits 10..19, one glyph each.
void fill_glyphs(TownRecordScreen& r) {
  // The -1 ends a string and doesn't reach the output: the value test expects a suffix of {101},
  // not {101, -1}.
  for (int i = 0; i < 8; ++i) r.unit_glyphs[i] = {static_cast<int16_t>(100 + i), -1};
  for (int d = 0; d < 10; ++d) r.digit_glyphs[d] = {digit(d), -1};
}

// Glyphs get a fixed advance of 18 and no left bearing, which makes text positions predictable.
// The eight unit strings are all "u", so blanks, separators and colons come out as the same glyph
// in tests that draw the page.
struct RecordTest : MenusFixture {
  TownRecordScreen& rec() { return fe.screen.record<TownRecordScreen>(); }
  void SetUp() override {
    MenusFixture::SetUp();
    if (HasFatalFailure()) return;
    set_cadence(29, 60);
    ui.font.left.assign(400, 0);
    ui.font.advance.assign(400, 18);
    std::vector<std::string> units, digits;
    for (int i = 0; i < 8; ++i) units.push_back("u");
    table("record", "record_unit_strings").strings = units;
  }
  void open(int32_t from) {
    enter(29, from);
    ASSERT_TRUE(run_to_phase(kRecordMenu));
  }
  // Glyph codes drawn on the line at y, left to right.
  std::vector<int32_t> glyphs_at(float y) const {
    // Turns atlas coordinates back into glyph codes: cells are 18 pixels wide and high, 28 to a
    // row, so uv (36, 18) is 2 + 28 * 1 = 30. The sort by x makes the result independent of the
    // order of drawing. The line's y must match exactly.
    std::vector<std::pair<float, int32_t>> found;
    for (const SpriteQuad& q : ui.sprites)
      if (q.texture_ref == kGlyphAtlasSprite && q.position[1] == y)
        found.push_back({q.position[0], static_cast<int32_t>(q.uv0[0] / 18 + 28 * (q.uv0[1] / 18))});
    std::sort(found.begin(), found.end());
    std::vector<int32_t> codes;
    for (const auto& f : found) codes.push_back(f.second);
    return codes;
  }
};

TEST(RecordValue, DigitsSeparatorsZerosAndSuffixes) {
  TownRecordScreen r;
  fill_glyphs(r);
  // Numbers are right-aligned in 13 glyphs, the length of 4,000,000,000 with its separators;
  // shorter ones get blanks in front, such as eight before 1,000.
  const std::vector<int16_t> b4(4, kBlank), b8(8, kBlank), b12(12, kBlank);
  auto cat = [](std::vector<int16_t> a, std::initializer_list<int16_t> b) {
    a.insert(a.end(), b);
    return a;
  };
  // Money is held at 99,999,999 and shown with a zero added: 123456 reads 1,234,560, and both
  // 99999999 and 4000000000 read 999,999,990. With flag 0 there is neither a limit nor a suffix.
  const struct {
    uint32_t value, flag;
    GlyphText number, suffix;
  } cases[] = {
      {0, kRecordCount, cat(b12, {digit(0)}), {101}},
      {1000, kRecordCount, cat(b8, {digit(1), kSep, digit(0), digit(0), digit(0)}), {101}},
      {123456,
       kRecordMoney,
       cat(b4, {digit(1), kSep, digit(2), digit(3), digit(4), kSep, digit(5), digit(6), digit(0)}),
       {107}},
      {99999999,
       kRecordMoney,
       {kBlank, kBlank, digit(9), digit(9), digit(9), kSep, digit(9), digit(9), digit(9), kSep, digit(9), digit(9),
        digit(0)},
       {107}},
      {4000000000u,
       kRecordMoney,
       {kBlank, kBlank, digit(9), digit(9), digit(9), kSep, digit(9), digit(9), digit(9), kSep, digit(9), digit(9),
        digit(0)},
       {107}},
      {4000000000u,
       0,
       {digit(4), kSep, digit(0), digit(0), digit(0), kSep, digit(0), digit(0), digit(0), kSep, digit(0), digit(0),
        digit(0)},
       {}},
      {7, kRecordPercent, cat(b12, {digit(7)}), {102}},
      {7, kRecordDestroyed, cat(b12, {digit(7)}), {kBlank, 105}},
      {7, kRecordDays, cat(b12, {digit(7)}), {kBlank, 106}},
  };
  for (const auto& c : cases) {
    GlyphText number, suffix;
    town_record_value_glyphs(r, c.value, c.flag, number, suffix);
    EXPECT_EQ(number, c.number) << c.value << " flag " << c.flag;
    EXPECT_EQ(suffix, c.suffix) << c.value << " flag " << c.flag;
  }
}

TEST(RecordTime, HoursHeldAtNinetyNineMinutesAndSecondsFromTheRest) {
  TownRecordScreen r;
  fill_glyphs(r);
  // 60 ticks make a second and 216000 an hour. The last case is 120 hours plus 59 minutes plus 61
  // seconds, which is 121:00:01. Hours stop at 99, but minutes and seconds still come from what is
  // left after full hours, so it shows 99:00:01 and not 99:59:59.
  const struct {
    uint32_t ticks;
    int h, m, s;
  } cases[] = {{0, 0, 0, 0},
               {3723 * 60, 1, 2, 3},
               {216000u * 120, 99, 0, 0},
               {216000u * 120 + 59 * 60 * 60 + 61 * 60, 99, 0, 1}};
  for (const auto& c : cases) {
    const int minutes = c.m, seconds = c.s;
    const GlyphText want{digit(c.h / 10),     digit(c.h % 10),     kColon,
                         digit(minutes / 10), digit(minutes % 10), kColon,
                         digit(seconds / 10), digit(seconds % 10)};
    EXPECT_EQ(town_record_time_glyphs(r, c.ticks), want) << c.ticks;
  }
}

TEST_F(RecordTest, RowColoursAndFlashesFollowTheModel) {
  // Gives the flash bar a size of 96 by 8, since its drawn width is checked as 96 times the
  // model's scale.
  ui.images.images[2228].x1 = 96;
  ui.images.images[2228].y1 = 8;
  std::istringstream model(
      fixtures::command_output(fixtures::python_script("tests/story/menus/record_model.py") + " 60"));
  TownRecordScreen r;
  ui.cadence = 60;
  int lines = 0;
  // One line of the model is a row `a` at time `t`, then the colour, the number of flash bars,
  // their width scale and their colour. Reading stops at the end of the output.
  for (int32_t a, t, flash; model >> a >> t;) {
    uint32_t colour, flash_colour;
    float hscale;
    model >> colour >> flash >> hscale >> flash_colour;
    // Cleared for each line so that drawn() counts the bars of this call alone.
    ui.sprites.clear();
    const int32_t before = plays_of(0, 16);
    EXPECT_EQ(town_record_row_colour(ui, r, a, t), colour) << a << " " << t;
    // The cue sounds at one moment per row, twelve ticks after the row above: row 0 at 18, row 2
    // at 42.
    EXPECT_EQ(plays_of(0, 16) - before, t == 18 + 12 * a ? 1 : 0) << a << " " << t;
    const std::vector<SpriteQuad> bars = drawn(2228);
    ASSERT_EQ(bars.size(), static_cast<size_t>(flash)) << a << " " << t;
    if (flash) {
      EXPECT_FLOAT_EQ(bars[0].size[0], 96 * hscale) << a << " " << t;
      EXPECT_EQ(bars[0].colour, flash_colour) << a << " " << t;
      EXPECT_FLOAT_EQ(bars[0].position[1] + 4, 117 + 22 * a + 4);
    }
    ++lines;
  }
  // If the script failed and printed nothing, the loop would run no checks and pass, so a minimum
  // number of lines is required.
  EXPECT_GT(lines, 500);
}

TEST_F(RecordTest, WithoutBattlesTheRateAndShortestRowsShowZero) {
  std::vector<std::string> digits;
  for (int d = 0; d < 10; ++d) digits.push_back(std::string(1, static_cast<char>('0' + d)));
  table("record", "record_digit_strings").strings = digits;
  for (int d = 0; d < 10; ++d) ui.font.glyph_of['0' + d] = 10 + d;
  ui.font.glyph_of['u'] = 100;
  world->profile.battles = 0;
  world->profile.wins = 0;
  // Read as a time this would show 99:59:00, so the zeros expected below prove that the row
  // ignores the stored value while there are no battles.
  world->profile.shortest_battle = 215996400;
  open(13);
  held(kA);  // the rumble page
  ASSERT_EQ(fe.screen.phase, kRecordRumblePage);
  updates(40);
  // Rows are 22 pixels apart from y 124: the rate is row 2 at 168, the shortest battle row 4 at
  // 212.
  const std::vector<int32_t> rate = glyphs_at(124 + 22 * 2), shortest = glyphs_at(124 + 22 * 4);
  ASSERT_FALSE(rate.empty());
  EXPECT_EQ(rate[12], 10);  // the units digit 0 after twelve blanks
  EXPECT_EQ(std::count(rate.begin(), rate.begin() + 12, 100), 12);
  EXPECT_EQ(shortest, (std::vector<int32_t>{10, 10, 100, 10, 10, 100, 10, 10}));
  // With battles the shortest fight shows.
  world->profile.battles = 4;
  world->profile.wins = 1;
  // 7200 + 300 ticks are 2 minutes 5 seconds, so the row reads 00:02:05.
  world->profile.shortest_battle = 3600 * 2 + 60 * 5;
  update();
  EXPECT_EQ(glyphs_at(124 + 22 * 4), (std::vector<int32_t>{10, 10, 100, 10, 12, 100, 10, 15}));
  // One win in four is 25 percent. The units digit is glyph 12 of the field, so glyph 11 is the
  // tens digit 2, code 12.
  EXPECT_EQ(glyphs_at(124 + 22 * 2)[11], 12);  // 25
  held(kBack);
  EXPECT_EQ(fe.screen.phase, kRecordMenu);
}

TEST_F(RecordTest, CompletionCountsTriggerRowsAndListedTournamentsInSinglePrecision) {
  // The list ends at -1, so tournaments 3 and 7 count and 9 doesn't. With trigger rows 0, 2 and 3
  // that makes five things to complete.
  numbers("record", "record_percent_tournaments", {3, 7, -1, 9});
  fe.story_tables.triggers.assign(4, EventTrigger{});
  fe.story_tables.triggers[1].repeat = -1;  // not counted
  world->story.events_done[0] = 0x3;        // rows 0 and 1
  world->story.tournament_won[7] = 1;
  world->story.tournament_won[9] = 1;  // past the list's end
  // Row 0 and tournament 7 are done, 2 of 5 or 40 percent; row 1 is done too but adds nothing.
  // Below, tournament 3 alone makes 1 of 5.
  EXPECT_FLOAT_EQ(town_record_completion(ui, *world, fe.story_tables), 40.0f);
  world->story.events_done[0] = 0;
  world->story.tournament_won[7] = 0;
  world->story.tournament_won[3] = 1;
  const float third = town_record_completion(ui, *world, fe.story_tables);
  EXPECT_EQ(third, 20.0f);
  fe.story_tables.triggers.clear();
  numbers("record", "record_percent_tournaments", {});
  ui.layout_cache["record"].erase(ui.layout_cache["record"].end() - 2, ui.layout_cache["record"].end());
  // With no triggers and no listed tournaments the total is zero, and the result must be 0 rather
  // than a division by it.
  EXPECT_EQ(town_record_completion(ui, *world, fe.story_tables), 0.0f);
}

TEST_F(RecordTest, RecordTablesGiveNamesAndFacesAndSkipHugeIds) {
  // Sets up the chain a face is found by: tournament 3, opponent 5, pilot 2, then identity 1 with
  // sprite 801, or identity 4 with sprite 804 for the other face. A break anywhere in the chain
  // gives -1.
  fe.story_tables.tournaments.assign(56, Tournament{});
  fe.story_tables.tournaments[3].fixed_opponent = 5;
  fe.story_tables.tournaments[4].fixed_opponent = 6;    // an opponent without a pilot row
  fe.story_tables.tournaments[5].fixed_opponent = 900;  // past the map
  // Rows 0 to 55 exist, so id 56 is one past the end; the names must still number 56 afterwards.
  const lsexp::SexpDocument tournaments = lsexp::sexp_parse("(tournament (id 3) (name \"ab\")) (tournament (id 56))");
  const lsexp::SexpDocument opponents = lsexp::sexp_parse("(opponent (id 5) (pilot 2)) (opponent (id 6) (pilot 9))");
  const lsexp::SexpDocument pilots = lsexp::sexp_parse(
      "(pilot (id 2) (identity 1) (vantoor_identity 4)) (pilot (id 2000000000) (identity 1)) (pilot (id -3))");
  const lsexp::SexpDocument identities =
      lsexp::sexp_parse("(identity (id 1) (sprite 801)) (identity (id 4) (sprite 804))");
  ui.font.glyph_of['a'] = 1;
  ui.font.glyph_of['b'] = 2;
  // The order is fixed: tournaments, opponents, pilots, identities. The function tells the
  // documents apart by position.
  const lsexp::SexpDocument* docs[4] = {&tournaments, &opponents, &pilots, &identities};
  TownRecordScreen r;
  testing::internal::CaptureStderr();
  records_tables_from_documents(ui, fe.story_tables, r, docs);
  const std::string told = testing::internal::GetCapturedStderr();
  // The whole text is compared, so the pilot with id -3 must be passed over without a message of
  // its own.
  EXPECT_EQ(told, "records: tables/pilots.sexp: id 2000000000 skipped (ids stop at 65535)\n");
  EXPECT_EQ(r.tournament_names[3], (GlyphText{1, 2}));
  EXPECT_EQ(r.fixed_face[3], 801);
  EXPECT_EQ(r.fixed_vantoor_face[3], 804);
  EXPECT_EQ(r.fixed_face[4], -1);
  EXPECT_EQ(r.fixed_face[5], -1);
  // A file that could not be read leaves its part empty.
  const lsexp::SexpDocument* without_identities[4] = {&tournaments, &opponents, &pilots, nullptr};
  // The same record is filled a second time: face 3 was 801 and must fall back to -1, not stay
  // from the first call.
  records_tables_from_documents(ui, fe.story_tables, r, without_identities);
  EXPECT_EQ(r.fixed_face[3], -1);
  EXPECT_EQ(r.tournament_names.size(), 56u);
}

TEST_F(RecordTest, TheWayOutFollowsWhereTheScreenWasEnteredFrom) {
  // The state entered from decides the exit code, and the code decides the next state: 8 leaves
  // with 1 and returns to 8, 13 leaves with 0 and returns to 13.
  for (int32_t from : {8, 13}) {
    testing::internal::CaptureStderr();
    open(from);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rec().return_state, from);
    if (from == 13) EXPECT_EQ(ui.current_music(), 12);
    held(kBack);  // cancel only moves to the exit item
    EXPECT_EQ(rec().cursor, kRecordExitItem);
    EXPECT_EQ(fe.screen.phase, kRecordMenu);
    held(kA);
    ASSERT_TRUE(run_to_phase(kRecordEnded));
    EXPECT_EQ(fe.exit_code, from == 8 ? 1 : 0);
    int32_t next = -1;
    ASSERT_TRUE(state_next_rule(fe, 29, fe.exit_code, next));
    EXPECT_EQ(next, from == 8 ? 8 : 13);
    // Leaves the state before the loop enters it again from the other side.
    state_leave(fe, ui);
  }
}

// Fills the tables the tournament pages read with made-up rows. Each kind of sprite has its own
// range of image numbers and the trophy points count upwards, so an assertion can tell from a
// number which slot or point was used.
struct RecordPagesTest : RecordTest {
  // A table the pages read as rows: sprite rows of their own address, so
  // no other table runs on from it.
  void rows(const std::string& name, std::vector<SpriteSlot> slots) {
    LayoutTable& t = table("record", name);
    t.layout = "SpriteSlot";
    t.va = 0x10000 * ++tables_made;
    t.sprite_slots = std::move(slots);
  }
  int tables_made = 0;
  void SetUp() override {
    RecordTest::SetUp();
    if (HasFatalFailure()) return;
    std::vector<SpriteSlot> items;
    // Image 600 + k is menu item k, and 606 + k is the same item in gold.
    for (int i = 0; i < 18; ++i) items.push_back(slot(600 + i, 100, static_cast<float>(20 * i)));
    rows("record_sprites_3", items);
    rows("record_sprites_6", {slot(650, 400, 300), slot(651, 450, 300), slot(-1)});
    rows("record_sprites_11", {slot(660, 300, 300)});
    rows("record_sprites_10", {slot(670, 194, 232), slot(671, 442, 232)});
    rows("record_sprites_9", {slot(680, 10, 10), slot(681, 20, 20)});
    rows("record_tournament_grid6_sprites_2",
         {slot(690, 150, 250), slot(691, 580, 250), slot(692), slot(693), slot(694), slot(695, 194, 232)});
    // These strings are names of further tables, one per area. An area has nine cells, the ninth
    // being its ranker.
    table("record", "record_area_tournaments").strings = {"area0", "area1", "area2"};
    numbers("record", "area0", {0, 1, 2, 3, 4, 5, 6, 7, 14});
    numbers("record", "area1", {14, 15, 16, 17, 18, 19, 20, 21, 31});
    numbers("record", "area2", {30, 31, 32, 33, 34, 35, 36, 37, 48});
    table("record", "record_area_cards").strings = {"cards0", "cards1", "cards2"};
    numbers("record", "cards0", {900, 901, 902, 903, 904, 905, 906, 907, 908});
    numbers("record", "cards1", {910, 911, 912, 913, 914, 915, 916, 917, 918});
    std::vector<double> points, side_points;
    // A trophy point is three numbers, x, y and z, so the x of point p is 3 * p here and 100 + 3 *
    // p on the side page.
    for (int i = 0; i < 30; ++i) points.push_back(i);
    for (int i = 0; i < 36; ++i) side_points.push_back(100 + i);
    numbers("record", "record_area_trophy_points", points);
    numbers("record", "record_side_trophy_points", side_points);
    // Side cells: 0..11 tournaments 38..49, cell 5 empty; 12..23 in part; 24, 25 and the rest none.
    std::vector<double> side(26, -1);
    for (int c = 0; c < 12; ++c) side[c] = 38 + c;
    side[5] = -1;
    side[12] = -1;
    for (int c = 13; c < 18; ++c) side[c] = 10 + c;
    numbers("record", "record_side_tournaments", side);
    std::vector<double> kinds(12, 5);
    // One kind differs from the rest, so a trophy of kind 6 must belong to side cell 1.
    kinds[1] = 6;
    numbers("record", "record_side_trophy_kinds", kinds);
    numbers("record", "record_trophy_models", {10, 11, 12, 13, 14, 15, 16, 17});
  }
  // Goes through the record menu's second item. On return the tournament menu is in its first
  // updates and still ignores buttons.
  void open_tournaments() {
    testing::internal::CaptureStderr();
    open(13);
    testing::internal::GetCapturedStderr();
    rec().cursor = 1;
    held(kA);
    ASSERT_EQ(fe.screen.phase, kRecordTournamentMenu);
  }
  void open_page(int32_t item) {
    // The menu is deaf for 0.3 seconds, 18 updates at 60 a second; one more makes sure the press
    // below is heard.
    updates(19);
    rec().tournament_cursor = item;
    held(kA);
    updates(18);  // the page's art unfolds
  }
  // The pointer goes into ui.sprites, so ask again after an update has drawn anew. An image that
  // wasn't drawn gives null.
  const SpriteQuad* first_of(int32_t image) {
    for (const SpriteQuad& q : ui.sprites)
      if (q.texture_ref == kUiImageBase + image) return &q;
    return nullptr;
  }
};

TEST_F(RecordPagesTest, TheMenuSlidesInAndIgnoresInputWhileItsTitleUnfolds) {
  open_tournaments();
  // page_ticks 0: item k sits 160 + 40 k pixels left of its place.
  update();
  ASSERT_NE(first_of(602), nullptr);
  // Item 2 starts 160 + 40 * 2 = 240 pixels to the left of its x of 100.
  EXPECT_EQ(first_of(602)->position[0], 100 - 240);
  EXPECT_EQ(first_of(606)->colour, 0xFFFFD300u);
  held(kBack);  // within the first 0.3 s
  EXPECT_EQ(rec().tournament_cursor, 0);
  EXPECT_EQ(fe.screen.phase, kRecordTournamentMenu);
  updates(40);
  EXPECT_EQ(first_of(604)->position[0], 100);
  // Once the menu listens, cancel moves to item 4, the way out, and it takes an accept to leave.
  held(kBack);
  EXPECT_EQ(rec().tournament_cursor, 4);
  held(kA);
  EXPECT_EQ(fe.screen.phase, kRecordMenu);
}

TEST_F(RecordPagesTest, AreaPagesGreyTheMenuAndShowTheCellsTournament) {
  open_tournaments();
  open_page(1);
  ASSERT_EQ(fe.screen.phase, kRecordAreaPage);
  // Greyed to 64 after 0.3 s, the chosen item in gold.
  update();
  EXPECT_EQ(first_of(600)->colour, 0xFF404040u);
  EXPECT_EQ(first_of(607)->colour, 0xFFFFD300u);
  // Cell 0 of area 1 is tournament 14, kept secret until bit 10.
  rec().fixed_face[14] = 777;
  rec().fixed_vantoor_face[14] = 778;
  update();
  EXPECT_EQ(drawn(824).size(), 1u);
  EXPECT_EQ(drawn(767).size(), 1u);
  EXPECT_EQ(drawn(2234).size(), 1u);
  EXPECT_TRUE(drawn(910).empty());
  world->story.events_done[0] |= 1u << 10;
  update();
  EXPECT_EQ(drawn(777).size(), 1u);
  EXPECT_EQ(drawn(778).size(), 1u);
  EXPECT_EQ(drawn(910).size(), 1u);
  // Right along the row onto the ranker cell.
  for (int i = 0; i < 4; ++i) held(kRight);
  EXPECT_EQ(rec().area_col, 4);
  update();
  EXPECT_EQ(drawn(918).size(), 1u);
  held(kBack);
  EXPECT_EQ(fe.screen.phase, kRecordTournamentMenu);
}

TEST_F(RecordPagesTest, WonCellsQueueTheirTrophiesWithTheSpinOfTheirUpdate) {
  world->story.tournament_won[2] = 1;   // area 0 cell 2
  world->story.tournament_won[7] = 1;   // area 0 cell 7 (bottom row)
  world->story.tournament_won[14] = 1;  // area 0's ranker
  open_tournaments();
  open_page(0);
  // Taken before the update, because trophies are queued with the spin as it stands and the spin
  // grows by 0.02 afterwards.
  const float spin = rec().spin;
  update();
  const std::vector<RecordTrophyDraw>& q = rec().trophy_draws;
  ASSERT_EQ(q.size(), 3u);
  // The queue follows the cells. Cell 7 is column 3 of the bottom row, whose points start at 5, so
  // it uses point 8 and x 24; the ranker uses point 9 and x 27. Ordinary cells have kind 4, the
  // ranker kind 1.
  EXPECT_EQ(q[0].kind, 4u);
  EXPECT_EQ(q[0].x, 6);  // point 2
  EXPECT_EQ(q[1].kind, 4u);
  EXPECT_EQ(q[1].x, 24);  // point 3 + 5
  EXPECT_EQ(q[2].kind, 1u);
  EXPECT_EQ(q[2].x, 27);  // point 9
  for (const RecordTrophyDraw& d : q) {
    EXPECT_EQ(d.spin, spin);
    EXPECT_EQ(d.tilt, 0);
  }
  EXPECT_FLOAT_EQ(rec().spin, spin + 0.02f);
  EXPECT_EQ(drawn(670).size(), 2u);
  EXPECT_EQ(drawn(671).size(), 1u);
}

TEST_F(RecordPagesTest, TheMenuShowsTournamentFortyNinesTrophyOnceWon) {
  world->story.tournament_won[49] = 1;
  open_tournaments();
  // The trophy waits for the title: after 17 updates the queue is still empty, and two updates
  // later it holds one entry.
  updates(17);
  EXPECT_TRUE(rec().trophy_draws.empty());
  update();
  update();
  ASSERT_EQ(rec().trophy_draws.size(), 1u);
  const RecordTrophyDraw& d = rec().trophy_draws[0];
  EXPECT_EQ(d.kind, 0u);
  EXPECT_FLOAT_EQ(d.x, 0.99999899f);
  EXPECT_FLOAT_EQ(d.y, -1.86f);
  EXPECT_FLOAT_EQ(d.z, -2.71f);
  EXPECT_FLOAT_EQ(d.tilt, -0.43633014f);
  EXPECT_EQ(drawn(681).size(), 2u);
  // Copied out because `d` refers into the queue, which the next update fills again. The size must
  // then still be 1, so entries don't pile up.
  const float spin = d.spin;
  update();
  ASSERT_EQ(rec().trophy_draws.size(), 1u);
  EXPECT_FLOAT_EQ(rec().trophy_draws[0].spin, spin + 0.02f);
}

TEST_F(RecordPagesTest, TheSideCursorFlipsAtTheEdgesAndNeverRestsOnAnEmptyCell) {
  // Side cell c of the front face is tournament 38 + c, so 39 is cell 1, with kind 6 and x 100 + 3
  // * 1 = 103.
  world->story.tournament_won[39] = 1;  // side cell 1
  open_tournaments();
  open_page(3);
  ASSERT_EQ(fe.screen.phase, kRecordSidePage);
  update();
  ASSERT_EQ(rec().trophy_draws.size(), 1u);
  EXPECT_EQ(rec().trophy_draws[0].kind, 6u);
  EXPECT_EQ(rec().trophy_draws[0].x, 103);
  EXPECT_EQ(drawn(695).size(), 1u);  // cell 5's empty mark
  // Onto cell 4, then right again: cell 5 is empty, the cursor stays.
  for (int i = 0; i < 4; ++i) held(kRight);
  EXPECT_EQ(rec().side_col, 4);
  held(kRight);
  EXPECT_EQ(rec().side_col, 4);
  // Left from column 0 wraps: a flip to the back face, cursor on cell 12,
  // which is empty: the flip is undone.
  rec().side_col = 0;
  held(kLeft);
  EXPECT_EQ(rec().side_face, 1);
  EXPECT_EQ(rec().side_flip, 0);
  // With cell 12 filled the flip runs: flip art only, no input, 18 updates.
  std::vector<double> side(26, -1);
  for (int c = 0; c < 26; ++c) side[c] = c < 24 ? 20 + c : -1;
  auto& cache = ui.layout_cache["record"];
  for (LayoutTable& t : cache)
    if (t.name == "record_side_tournaments") t.numbers = side;
  // Column 5 is the last of the front, so right wraps to column 0 of the back and starts the flip.
  rec().side_col = 5;
  held(kRight);
  EXPECT_EQ(rec().side_face, 0);
  EXPECT_EQ(rec().side_col, 0);
  EXPECT_EQ(rec().side_flip, 18);
  int flip_updates = 0;
  // Right is pressed throughout the flip and must not move the cursor. The limit of 40 keeps a
  // flip that never ends from hanging the test.
  while (rec().side_flip > 0 && flip_updates < 40) {
    held(kRight);
    ++flip_updates;
  }
  EXPECT_EQ(flip_updates, 18);
  EXPECT_EQ(rec().side_col, 0);
  // Cell 13 of the back face: the fixed face image.
  held(kRight);
  // On the back, column 1 of the top row is cell 12 + 1 = 13.
  EXPECT_EQ(town_record_side_cell(rec(), rec().side_col, rec().side_row), 13);
  update();
  EXPECT_EQ(drawn(2178).size(), 1u);
  held(kBack);
  EXPECT_EQ(fe.screen.phase, kRecordTournamentMenu);
  // Leaving the page turns it to the front again, so the next visit doesn't start on the back.
  EXPECT_EQ(rec().side_face, 1);
}

}  // namespace

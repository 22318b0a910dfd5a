// The state writer on a synthetic executable: the state rows with their
// names, the boot line, the trigger rows, the predicate check's warnings, the
// front end reading the rows back, and the fixture's states table equal to
// what the writer makes of the same values.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "framework/lsexp/sexp.h"
#include "src/audio/movie_screen.h"
#include "src/frontend/frontend.h"
#include "src/frontend/wren_talk.h"
#include "tests/extract/tables/tables_test_util.h"
#include "tests/fixtures/states_table.h"
#include "tools/extract/tables/state_tables.h"

namespace {

// Each of these arrays has one 32-bit word per state. 160 * 4 = 0x280, which is the distance from
// each of them to the next.
constexpr uint32_t kCadence = 0x2559C8, kPauseAllowed = 0x255C48, kRestart = 0x255EC8, kMusic = 0x256148;
// The pad pause array is one word shorter: kPadPause + 4 * 159 is kBoot itself, so a read for
// state 159 would return the boot state.
constexpr uint32_t kPadPause = 0x2563C8, kBoot = 0x256644, kEntry = 0x256650;
constexpr uint32_t kTriggers = 0x1D0E00, kPredicates = 0x40E7A0;
constexpr uint32_t kMovies = 0x25943C, kSubtitles = 0x17CF88, kHelp = 0x1DE000, kImpacts = 0x253320;

// write() keeps the standard error text in err for the predicate warnings. A second write() in one
// test needs the writer destroyed and reset and the manifest cleared first, or the old form stays
// at the front.
struct StateTables : TableXbeWriter {
  std::string err;
  // The fixture's values: boot 18, cadence 60, restart 40, no music, entries 0x10000 + 0x40 * state.
  void put_fixture_states() {
    xbe.put_u32(kBoot, 18);
    for (uint32_t s = 0; s < 160; ++s) {
      xbe.put_u32(kCadence + 4 * s, 60);
      xbe.put_u32(kRestart + 4 * s, 40);
      xbe.put_u32(kMusic + 4 * s, 0xFFFFFFFF);
      // State 159 has no entry address, so the loop leaves that word alone. For state 5 the value
      // is 0x10000 + 0x40 * 5 = 0x10140.
      if (s < 159) xbe.put_u32(kEntry + 4 * s, 0x10000 + 0x40 * s);
    }
  }
  // Gives slots that share a name the same code address, and slots with different names different
  // ones, so that the predicate check has nothing to report.
  void put_grouped_predicates() { fixtures::put_grouped_predicates(xbe); }
  bool write() {
    open();
    testing::internal::CaptureStderr();
    const bool ok = cook_table_write_states(writer);
    err = testing::internal::GetCapturedStderr();
    return ok;
  }
  std::vector<std::string> rows(const std::string& name) {
    return table_row_lines(out.path("tables/" + name + ".sexp"));
  }
};

TEST(StateNames, NamesOfStatesAndPredicates) {
  // The number in a talk name is the state in hexadecimal: 48 is 0x30 and 157 is 0x9d. Numbers
  // outside 0 to 159, such as 160 and -1, give "unknown".
  const std::pair<int32_t, const char*> states[] = {{0, "adjust"},   {18, "logo"},     {47, "test_drive"},
                                                    {48, "talk_30"}, {157, "talk_9d"}, {158, "quillmere_logo"},
                                                    {159, "none"},   {160, "unknown"}, {-1, "unknown"}};
  for (const auto& [s, name] : states) EXPECT_EQ(cook_table_state_name(s), name) << s;
  // Names aren't unique: slots 1 and 49 are both "always", as is 200. The win counts don't go by
  // class number either: class 2 begins at slot 59, right after class 0, and class 1 ends at 74.
  const std::pair<uint32_t, const char*> slots[] = {{0, "rule_1_to_4"},
                                                    {1, "always"},
                                                    {9, "area0_ranker_today"},
                                                    {11, "area2_ranker_today"},
                                                    {14, "ranker_bout_unwon_any"},
                                                    {19, "story_ge_1"},
                                                    {28, "story_ge_27"},
                                                    {31, "songs_ge_78"},
                                                    {49, "always"},
                                                    {50, "never"},
                                                    {51, "class0_wins_ge_1"},
                                                    {58, "class0_wins_ge_8"},
                                                    {59, "class2_wins_ge_1"},
                                                    {74, "class1_wins_ge_8"},
                                                    {75, "none"},
                                                    {200, "always"}};
  for (const auto& [s, name] : slots) EXPECT_EQ(cook_table_predicate_name(s), name) << s;
}

TEST_F(StateTables, StateRowsTheFixtureAndTheFrontEndAgreeOn) {
  put_fixture_states();
  put_grouped_predicates();
  // State 5 gets values unlike its neighbours' in each column, so a column read from the wrong
  // array or index shows in its row.
  xbe.put_u32(kRestart + 4 * 5, 0xFFFFFFFF);
  xbe.put_u32(kPadPause + 4 * 5, 1);
  xbe.put_u32(kPauseAllowed + 4 * 5, 1);
  xbe.put_u32(kMusic + 4 * 5, 7);
  xbe.put_u32(kCadence + 4 * 5, 30);
  EXPECT_TRUE(write());
  EXPECT_EQ(err, "");
  const std::vector<std::string> r = rows("states");
  // The boot line comes first, so state n is at r[1 + n] and there are 161 lines.
  ASSERT_EQ(r.size(), 161u);
  EXPECT_EQ(r[0], "(boot (state 18 logo))");
  EXPECT_EQ(r[1 + 5],
            "(state (id 5) (name replay) (cadence 30) (pause_allowed 1) (restart -1 unknown) (music 7)\n"
            "  (pad_pause 1) (entry 0x10140))");
  EXPECT_EQ(r[1 + 48].rfind("(state (id 48) (name talk_30) ", 0), 0u);
  EXPECT_EQ(r[1 + 157].rfind("(state (id 157) (name talk_9d) ", 0), 0u);
  EXPECT_EQ(r[1 + 158].rfind("(state (id 158) (name quillmere_logo) ", 0), 0u);
  // State 159 has neither a pad pause nor an entry word, so its row ends at the music field.
  EXPECT_EQ(r[1 + 159],
            "(state (id 159) (name none) (cadence 60) (pause_allowed 0) (restart 40 title_return) (music -1))");
  // The header counts the 160 states and leaves out the boot line.
  EXPECT_NE(read_file(out.path("tables/states.sexp")).find("at 0x2559c8 in the retail XBE, 160 rows."),
            std::string::npos);

  // The fixture's table, made from the same values but for state 5.
  xbe.put_u32(kRestart + 4 * 5, 40);
  xbe.put_u32(kPadPause + 4 * 5, 0);
  xbe.put_u32(kPauseAllowed + 4 * 5, 0);
  xbe.put_u32(kMusic + 4 * 5, 0xFFFFFFFF);
  xbe.put_u32(kCadence + 4 * 5, 60);
  // The first writer is released before it is replaced, and the forms are cleared so that forms[0]
  // below comes from the second write.
  cook_table_writer_destroy(writer);
  writer = TableWriter{};
  manifest.forms.clear();
  EXPECT_TRUE(write());
  EXPECT_EQ(read_file(out.path("tables/states.sexp")), fixtures::states_table_text());
  EXPECT_EQ(manifest.forms[0] + "\n", fixtures::states_table_manifest_form());

  // The front end reads row 159 with its default pad pause.
  auto fe = std::make_unique<FrontEnd>();
  // Row 159 has no pad_pause field for the reader to take, so the value is set by hand before the
  // read.
  fe->states[159].pad_pause = 0;
  lsexp::SexpDocument doc = lsexp::sexp_parse(read_file(out.path("tables/states.sexp")));
  frontend_read_states(*fe, doc);
  EXPECT_EQ(fe->states[159].name, "none");
  EXPECT_EQ(fe->states[159].pad_pause, 0);
  EXPECT_EQ(fe->states[159].restart, 40);
  EXPECT_EQ(fe->states[18].name, "logo");
}

TEST_F(StateTables, TriggerRows) {
  put_grouped_predicates();
  // Trigger records are 36 bytes, so this is the one with id 2.
  const uint32_t t = kTriggers + 36 * 2;
  xbe.put_u32(t, 48);
  xbe.put_u32(t + 4, 13);
  xbe.put_u32(t + 8, 0xFFFFFFFF);
  // These fill offsets 0x0C to 0x1C in the order of the row from prereq_first to cast. The tenth
  // byte, at 0x15, is not written out, so the 6 after it is the background. The first three are
  // signed, which makes 0x80 -128 and 0xFF -1.
  const uint8_t bytes[] = {3, 0x80, 0xFF, 75, 56, 1, 28, 2, 1, 0, 6, 1, 2, 0xFF, 0xFF, 0xFF, 0x7F};
  for (uint32_t k = 0; k < sizeof bytes; ++k) xbe.put_u8(t + 0x0C + k, bytes[k]);
  xbe.put_u16(t + 0x1E, 202);
  xbe.put_f32(t + 0x20, 0.8f);
  // Offset 0x0F is the predicate. It is read unsigned, so 200 stays 200 instead of turning into
  // -56.
  xbe.put_u8(kTriggers + 36 * 3 + 0x0F, 200);
  write();
  const std::vector<std::string> r = rows("event_triggers");
  ASSERT_EQ(r.size(), 110u);
  EXPECT_EQ(r[2],
            "(trigger (id 2) (state 48 talk_30) (src 13 garage) (dst -1 unknown) (prereq_first 3)\n"
            "  (prereq_last -128) (repeat -1) (predicate 75 none) (tournament 56) (stage 1) (rule 28) (night 2)\n"
            "  (enabled 1) (background 6) (cast 1 2 -1 -1 -1 127) (music 202) (volume 0.8))");
  EXPECT_NE(r[3].find("(predicate 200 always)"), std::string::npos) << r[3];
  EXPECT_EQ(r[0].rfind("(trigger (id 0) (state 0 adjust) (src 0 adjust) (dst 0 adjust) ", 0), 0u) << r[0];
}

// The check compares slots in pairs and warns where two share a name but not an address, or an
// address but not a name.
TEST_F(StateTables, PredicateCheckWarnsWhereNamesAndCodeGroupApart) {
  struct Case {
    const char* what;
    void (*change)(fixtures::TableXbe&);
    int lines;
    const char* first;
    const char* last;
  } cases[] = {
      {"grouped as the names", [](fixtures::TableXbe&) {}, 0, "", ""},
      {"slot 5 alone", [](fixtures::TableXbe& x) { x.put_u32(kPredicates + 4 * 5, 0xABCDEF); }, 29,
       "tables: predicate names 1 and 5 don't match the code", "tables: predicate names 5 and 49 don't match the code"},
      {"slots 0 and 50 shared",
       [](fixtures::TableXbe& x) {
         x.put_u32(kPredicates, 0x1234);
         x.put_u32(kPredicates + 4 * 50, 0x1234);
       },
       1, "tables: predicate names 0 and 50 don't match the code",
       "tables: predicate names 0 and 50 don't match the code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh executable, so the change made by one doesn't reach the next.
    fixtures::TableXbe x;
    fixtures::put_grouped_predicates(x);
    c.change(x);
    ExtractSource src;
    std::string error;
    ASSERT_TRUE(fixtures::open_table_source(src, x.build(), error)) << error;
    testing::internal::CaptureStderr();
    cook_table_check_predicates(src.xbe);
    std::istringstream lines(testing::internal::GetCapturedStderr());
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);) got.push_back(l);
    ASSERT_EQ(static_cast<int>(got.size()), c.lines);
    // An empty list has no front() or back() to compare.
    if (c.lines == 0) continue;
    EXPECT_EQ(got.front(), c.first);
    EXPECT_EQ(got.back(), c.last);
  }
}

// The four smaller tables made from the fixture's values equal its files,
// and the ending movie and the help menu read them back.
TEST_F(StateTables, ScreenTablesTheFixtureAndTheirReadersAgreeOn) {
  const std::vector<fixtures::TableFileText> want = fixtures::states_writer_tables();
  fixtures::put_table_files(xbe, want);
  put_grouped_predicates();
  ASSERT_TRUE(write()) << err;
  EXPECT_EQ(err, "");
  // The state rows and the triggers come first, then the four tables of want, which is why their
  // forms start at index 2.
  ASSERT_EQ(manifest.forms.size(), 6u);
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(read_file(out.path("tables/" + want[i].name + ".sexp")), fixtures::table_file_text(want[i]))
        << want[i].name;
    EXPECT_EQ(manifest.forms[2 + i], fixtures::table_manifest_form(want[i]));
  }
  EndingSubtitles subs;
  ASSERT_TRUE(movie_load_ending_subtitles(subs, out.root));
  ASSERT_EQ(subs.size(), 6u);
  EXPECT_EQ(subs[0].start, 60);
  EXPECT_EQ(subs[5].end, 180 + 150 * 5);
  EXPECT_EQ(subs[5].text, "Thank you for playing.");
  Ui ui;
  std::vector<WrenTalkItem> items;
  wren_talk_read_items(items, ui, lsexp::sexp_parse(read_file(out.path("tables/wren_talk.sexp"))));
  ASSERT_EQ(items.size(), 35u);
  // Ids run from 0 to 34, so a parent of 35 is no item of the list.
  EXPECT_EQ(items[1].parent, 35);
  EXPECT_EQ(items[1].state, 159);
  EXPECT_EQ(items[32].parent, 30);
  EXPECT_EQ(items[32].state, 157);
}

TEST_F(StateTables, ScreenTableRows) {
  xbe.put_u32(kMovies + 4, xbe.put_text("opening.sfd"));  // movie 0 has no name
  // Starts are signed, and 0xFFFE is a plain -2: it doesn't end the list as 0xFFFF does.
  xbe.put_u16(kSubtitles, 0xFFFE);
  xbe.put_u16(kSubtitles + 2, 0x8000);
  xbe.put_u32(kSubtitles + 4, xbe.put_text("Fin"));
  xbe.put_u16(kSubtitles + 8, 0x10);  // (text nil)
  // Third record of eight bytes: its start ends the list, which leaves two rows.
  xbe.put_u16(kSubtitles + 16, 0xFFFF);
  xbe.put_u16(kHelp, 35);
  xbe.put_u16(kHelp + 2, 159);
  // Help items are 12 bytes, with the state at byte 2 and the label's address at byte 4. A state
  // of 0xFFFF reads as -1 and is named "unknown".
  xbe.put_u16(kHelp + 12 + 2, 0xFFFF);
  xbe.put_u32(kHelp + 12 + 4, xbe.put_text("Back"));
  xbe.put_f32(kImpacts, 0.1f);
  xbe.put_u32(kImpacts + 4, 0xFFFFFFFF);
  // The mark is an unsigned byte, so 0xFF is 255, while the same bits in effect_set are -1.
  xbe.put_u8(kImpacts + 8, 0xFF);
  xbe.put_u8(kImpacts + 9, 7);  // not written
  ASSERT_TRUE(write());
  struct Case {
    const char* file;
    size_t row;
    const char* line;
  } cases[] = {
      {"movies", 0, "(movie (id 0) (file nil))"},
      {"movies", 1, "(movie (id 1) (file \"opening.sfd\"))"},
      {"ending_subtitles", 0, "(subtitle (id 0) (start -2) (end -32768) (text \"Fin\"))"},
      {"ending_subtitles", 1, "(subtitle (id 1) (start 16) (end 0) (text nil))"},
      {"wren_talk", 0, "(item (id 0) (parent 35) (state 159 none) (label nil))"},
      {"wren_talk", 1, "(item (id 1) (parent 0) (state -1 unknown) (label \"Back\"))"},
      {"impact_fx", 0, "(impact_fx (id 0) (scale 0.1) (effect_set -1) (mark 255))"},
      {"impact_fx", 10, "(impact_fx (id 10) (scale 0) (effect_set 0) (mark 0))"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> r = rows(c.file);
    ASSERT_LT(c.row, r.size()) << c.file;
    EXPECT_EQ(r[c.row], c.line) << c.file;
  }
  // The movies, help items and impact rows have fixed counts, with unset records written as zeros
  // or nil. The number of subtitles depends on the data.
  EXPECT_EQ(rows("movies").size(), 11u);
  EXPECT_EQ(rows("ending_subtitles").size(), 2u);
  EXPECT_NE(read_file(out.path("tables/ending_subtitles.sexp")).find("at 0x17cf88 in the retail XBE, 2 rows."),
            std::string::npos);
  EXPECT_EQ(rows("wren_talk").size(), 35u);
  EXPECT_EQ(rows("impact_fx").size(), 11u);
}

// The subtitles stop at a start of 0xFFFF or after 64 rows.
TEST_F(StateTables, SubtitleRowCounts) {
  struct Case {
    uint32_t end_at;  // record holding 0xFFFF; 64 for none
    size_t rows;
  } cases[] = {{0, 0}, {63, 63}, {64, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end_at);
    // Three executables are written within one test, so the fixture is torn down by hand before
    // its members are replaced.
    TearDown();
    xbe = fixtures::TableXbe{};
    writer = TableWriter{};
    manifest.forms.clear();
    // Records after the end mark hold ordinary starts. With the mark at record 0, record 1 still
    // holds 101, yet no row may be written.
    for (uint32_t i = 0; i < 70; ++i) xbe.put_u16(kSubtitles + 8 * i, i == c.end_at ? 0xFFFF : 100 + i);
    ASSERT_TRUE(write());
    EXPECT_EQ(rows("ending_subtitles").size(), c.rows);
    // The header's count follows the rows found, so an empty list says 0 rows and the file is
    // still written.
    EXPECT_NE(read_file(out.path("tables/ending_subtitles.sexp"))
                  .find("in the retail XBE, " + std::to_string(c.rows) + " rows."),
              std::string::npos);
  }
}

}  // namespace

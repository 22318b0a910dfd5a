// The state writer on a synthetic executable: the state rows with their
// names, the boot line, the trigger rows, the predicate check's warnings, the
// front end reading the rows back, and the fixture's states table equal to
// what the writer makes of the same values.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "framework/lsexp/sexp.h"
#include "src/frontend/frontend.h"
#include "tests/extract/tables/tables_test_util.h"
#include "tests/fixtures/states_table.h"
#include "tools/extract/tables/state_tables.h"

namespace {

constexpr uint32_t kCadence = 0x2559C8, kPauseAllowed = 0x255C48, kRestart = 0x255EC8, kMusic = 0x256148;
constexpr uint32_t kPadPause = 0x2563C8, kBoot = 0x256644, kEntry = 0x256650;
constexpr uint32_t kTriggers = 0x1D0E00, kPredicates = 0x40E7A0;

struct StateTables : TableXbeWriter {
  std::string err;
  // The fixture's values: boot 18, cadence 60, restart 40, no music, entries 0x10000 + 0x40 * state.
  void put_fixture_states() {
    xbe.put_u32(kBoot, 18);
    for (uint32_t s = 0; s < 160; ++s) {
      xbe.put_u32(kCadence + 4 * s, 60);
      xbe.put_u32(kRestart + 4 * s, 40);
      xbe.put_u32(kMusic + 4 * s, 0xFFFFFFFF);
      if (s < 159) xbe.put_u32(kEntry + 4 * s, 0x10000 + 0x40 * s);
    }
  }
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

constexpr const char* kLaterTables = "tables: the movie, subtitle, help and impact tables not built yet\n";

TEST(StateNames, NamesOfStatesAndPredicates) {
  const std::pair<int32_t, const char*> states[] = {{0, "adjust"},   {18, "logo"},     {47, "test_drive"},
                                                    {48, "talk_30"}, {157, "talk_9d"}, {158, "quillmere_logo"},
                                                    {159, "none"},   {160, "unknown"}, {-1, "unknown"}};
  for (const auto& [s, name] : states) EXPECT_EQ(cook_table_state_name(s), name) << s;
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
  xbe.put_u32(kRestart + 4 * 5, 0xFFFFFFFF);
  xbe.put_u32(kPadPause + 4 * 5, 1);
  xbe.put_u32(kPauseAllowed + 4 * 5, 1);
  xbe.put_u32(kMusic + 4 * 5, 7);
  xbe.put_u32(kCadence + 4 * 5, 30);
  EXPECT_FALSE(write());  // stops at the tables not built yet
  EXPECT_EQ(err, kLaterTables);
  const std::vector<std::string> r = rows("states");
  ASSERT_EQ(r.size(), 161u);
  EXPECT_EQ(r[0], "(boot (state 18 logo))");
  EXPECT_EQ(r[1 + 5],
            "(state (id 5) (name replay) (cadence 30) (pause_allowed 1) (restart -1 unknown) (music 7)\n"
            "  (pad_pause 1) (entry 0x10140))");
  EXPECT_EQ(r[1 + 48].rfind("(state (id 48) (name talk_30) ", 0), 0u);
  EXPECT_EQ(r[1 + 157].rfind("(state (id 157) (name talk_9d) ", 0), 0u);
  EXPECT_EQ(r[1 + 158].rfind("(state (id 158) (name quillmere_logo) ", 0), 0u);
  EXPECT_EQ(r[1 + 159],
            "(state (id 159) (name none) (cadence 60) (pause_allowed 0) (restart 40 title_return) (music -1))");
  EXPECT_NE(read_file(out.path("tables/states.sexp")).find("at 0x2559c8 in the retail XBE, 160 rows."),
            std::string::npos);

  // The fixture's table, made from the same values but for state 5.
  xbe.put_u32(kRestart + 4 * 5, 40);
  xbe.put_u32(kPadPause + 4 * 5, 0);
  xbe.put_u32(kPauseAllowed + 4 * 5, 0);
  xbe.put_u32(kMusic + 4 * 5, 0xFFFFFFFF);
  xbe.put_u32(kCadence + 4 * 5, 60);
  cook_table_writer_destroy(writer);
  writer = TableWriter{};
  manifest.forms.clear();
  EXPECT_FALSE(write());
  EXPECT_EQ(read_file(out.path("tables/states.sexp")), fixtures::states_table_text());
  EXPECT_EQ(manifest.forms[0] + "\n", fixtures::states_table_manifest_form());

  // The front end reads row 159 with its default pad pause.
  auto fe = std::make_unique<FrontEnd>();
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
  const uint32_t t = kTriggers + 36 * 2;
  xbe.put_u32(t, 48);
  xbe.put_u32(t + 4, 13);
  xbe.put_u32(t + 8, 0xFFFFFFFF);
  const uint8_t bytes[] = {3, 0x80, 0xFF, 75, 56, 1, 28, 2, 1, 0, 6, 1, 2, 0xFF, 0xFF, 0xFF, 0x7F};
  for (uint32_t k = 0; k < sizeof bytes; ++k) xbe.put_u8(t + 0x0C + k, bytes[k]);
  xbe.put_u16(t + 0x1E, 202);
  xbe.put_f32(t + 0x20, 0.8f);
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
    if (c.lines == 0) continue;
    EXPECT_EQ(got.front(), c.first);
    EXPECT_EQ(got.back(), c.last);
  }
}

}  // namespace

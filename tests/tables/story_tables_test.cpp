// The story load: a round trip through the import's text, the fixed row
// counts and their defaults, predicate names, groups and the failure order.
#include <filesystem>
#include <tuple>

#include "tests/tables/tables_test_util.h"

namespace {

// Raw arrays in a struct can't be compared by value in a tuple, so the cast is copied into a
// vector first. A field missing from this list isn't checked by the tests below.
auto trigger_key(const EventTrigger& t) {
  return std::tuple(t.state, t.src, t.dst, t.prereq_first, t.prereq_last, t.repeat, t.predicate, t.predicate_kind,
                    t.predicate_subject, t.predicate_count, t.tournament, t.stage, t.rule, t.night, t.enabled,
                    t.background, std::vector<int8_t>(t.cast, t.cast + 6), t.music, t.volume);
}
// The eight pools are compared as one vector, so a failure prints the whole set.
auto tournament_key(const Tournament& t) {
  return std::tuple(t.rule, t.night, t.level_min, t.level_max, t.regular_quota, t.max_opponents, t.fixed_opponent,
                    t.reserve_pool, std::vector<int32_t>(t.pools, t.pools + 8));
}
auto rule_key(const TournamentRule& u) {
  return std::tuple(u.entry_fee, u.weight_min, u.weight_max, u.body_class,
                    std::vector<int32_t>(u.leg_classes, u.leg_classes + 4), u.extra);
}
// Four tournaments, three dealers and the single values of a day; the array lengths are written
// out, so they must follow any change to the struct.
auto day_key(const DaySchedule& d) {
  return std::tuple(std::vector<int32_t>(d.tournament, d.tournament + 4), std::vector<int32_t>(d.dealer, d.dealer + 3),
                    d.body, d.leg, d.arm, d.back, d.option, d.color, d.sticker, d.vantoor);
}
auto pool_key(const OpponentPool& p) {
  return std::tuple(p.primary, std::vector<int32_t>(p.alternates, p.alternates + 8));
}

// The key function turns a row into a comparable tuple, which lets one helper serve the five row
// types. The size check comes first because the loop indexes both tables.
template <class T, class K>
void expect_rows(const std::vector<T>& got, const std::vector<T>& want, K key, const char* table) {
  ASSERT_EQ(got.size(), want.size()) << table;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(key(got[i]), key(want[i])) << table << " row " << i;
}

using StoryLoad = TablesFolder;

TEST_F(StoryLoad, EveryTableReadsBackWhatTheImportWrote) {
  StoryTables s = load_story();
  expect_rows(s.triggers, sample_story.triggers, trigger_key, "triggers");
  expect_rows(s.tournaments, sample_story.tournaments, tournament_key, "tournaments");
  expect_rows(s.rules, sample_story.rules, rule_key, "rules");
  expect_rows(s.days, sample_story.days, day_key, "days");
  expect_rows(s.pools, sample_story.pools, pool_key, "pools");
  for (int g = 0; g < 3; ++g)
    for (int k = 0; k < 8; ++k) EXPECT_EQ(s.class_tournaments[g][k], sample_story.class_tournaments[g][k]);
  // These numbers differ from the defaults 14, 31, 48 and 49 that a file without such forms leaves
  // in place, so a form that was skipped would be noticed.
  EXPECT_EQ(std::vector<int32_t>(s.area_ranker_tournaments, s.area_ranker_tournaments + 3),
            (std::vector<int32_t>{15, 32, 47}));
  EXPECT_EQ(s.first_ranker_tournament, 50);
  // The lookup returns the row's index, not its state: state 55 belongs to trigger 7.
  EXPECT_EQ(s.trigger_for_state(48 + 7), 7);
}

// Tables here have a fixed number of rows, so an id outside them is dropped instead of growing the
// table. A row that isn't given keeps the struct's defaults, while a row that is given starts from
// zero apart from a few fields, such as a trigger's volume of 100 and its predicate kind of never.
TEST_F(StoryLoad, RowsTheFileDoesNotGiveKeepTheirDefaultsAndGivenRowsReadZero) {
  write_table("event_triggers.sexp",
              "(trigger (id 4) (state 60) (src 3))\n"
              "(trigger (id 110) (state 61))\n(trigger (id -3) (state 62))\n(trigger (state 63))\n"
              "(trigger (id 5) (state 64) (volume 0.5))\n(trigger (id 6) (volume 1))\n(trigger (id 7) (volume 1/2))\n"
              "(trigger (id 8) (volume 0.125))\n(trigger (id 9) (volume -0.125))\n(trigger (id 10) (volume 1e30))\n");
  write_table("tournaments.sexp", "(tournament (id 56) (rule 1))\n(tournament (id 2) (pools 5 6 7))\n");
  write_table("tournament_rules.sexp", "(rule (id 1) (entry_fee 0x10))\n");
  write_table("day_schedule.sexp", "");
  write_table("opponent_pools.sexp", "(pool (id 271) (alternates 1))\n");
  StoryTables s = load_story();
  ASSERT_EQ(s.triggers.size(), 110u);
  EXPECT_EQ(trigger_key(s.triggers[0]), trigger_key(EventTrigger{}));
  const EventTrigger& t = s.triggers[4];
  EXPECT_EQ(std::tuple(t.state, t.src, t.dst, t.tournament, t.music, t.predicate_kind, t.volume, t.cast[0], t.cast[5]),
            std::tuple(60, 3, 0, 0, 0, kPredicateNever, 100, 0, 0));
  // 110, one past the last row, means no trigger has the state. Ids 110 and -3 are out of range
  // and the third row has no id, so their states can't be found.
  EXPECT_EQ(s.trigger_for_state(61), 110);
  EXPECT_EQ(s.trigger_for_state(62), 110);
  EXPECT_EQ(s.trigger_for_state(63), 110);
  // Row 0 wasn't given and still has the default state 159, so it is the first match.
  EXPECT_EQ(s.trigger_for_state(159), 0);
  EXPECT_EQ(s.trigger_for_state(60), 4);
  // Volumes become whole percents: 0.5 gives 50, and 0.125 gives 12.5, which rounds away from zero
  // to 13, or to -13 when negative. 1/2 isn't read as a number and gives the 100 of a missing
  // volume, and 1e30 stops at the largest int32.
  const int32_t volumes[] = {50, 100, 100, 13, -13, INT32_MAX};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.triggers[5 + i].volume, volumes[i]) << i;

  ASSERT_EQ(s.tournaments.size(), 56u);
  EXPECT_EQ(tournament_key(s.tournaments[0]), tournament_key(Tournament{}));
  EXPECT_EQ(std::vector<int32_t>(s.tournaments[2].pools, s.tournaments[2].pools + 8),
            (std::vector<int32_t>{5, 6, 7, 0, 0, 0, 0, 0}));
  EXPECT_EQ(s.tournaments[2].level_max, 0);
  ASSERT_EQ(s.rules.size(), 28u);
  // Only the entry fee was given, so the other fields read zero and not the defaults of
  // TournamentRule, which row 0 still has.
  EXPECT_EQ(rule_key(s.rules[1]), std::tuple(16, 0.0f, 0.0f, 0, std::vector<int32_t>{0, 0, 0, 0}, 0));
  EXPECT_EQ(rule_key(s.rules[0]), rule_key(TournamentRule{}));
  ASSERT_EQ(s.days.size(), 60u);
  EXPECT_EQ(day_key(s.days[59]), day_key(DaySchedule{}));
  ASSERT_EQ(s.pools.size(), 272u);
  // Id 271 is the last valid pool; the seven alternates the list doesn't give read 0.
  EXPECT_EQ(pool_key(s.pools[271]), std::tuple(0, std::vector<int32_t>{1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(pool_key(s.pools[0]), pool_key(OpponentPool{}));
}

// The kind comes from the name, and some names carry numbers: class3_wins_ge_5 gives subject 3 and
// count 5. A name that matches no form, such as ranker_bout, becomes kind 2, never, and
// areax_ranker_today keeps its kind with subject 0 because x is no digit. The number in front of
// the name is stored but doesn't choose the kind.
TEST_F(StoryLoad, PredicateNamesSetTheKindAndItsNumbers) {
  struct Case {
    const char* name;
    uint8_t kind;
    int32_t subject, count;
  } cases[] = {
      {"none", 0, 0, 0},
      {"always", 1, 0, 0},
      {"never", 2, 0, 0},
      {"rule_1_to_4", 3, 0, 0},
      {"area2_ranker_today", 4, 2, 0},
      {"areax_ranker_today", 4, 0, 0},
      {"ranker_bout_won", 5, 0, 0},
      {"ranker_bout_unwon", 6, 0, 0},
      {"ranker_bout_unwon_any", 7, 0, 0},
      {"story_ge_12", 8, 0, 12},
      {"class_wins_changed", 10, 0, 0},
      {"rule_23", 9, 0, 0},
      {"songs_ge_78", 11, 0, 78},
      {"class3_wins_ge_5", 12, 3, 5},
      {"ranker_bout", 2, 0, 0},
      {"\"none\"", 0, 0, 0},
      {"story_ge_99999999999", 8, 0, 1215752191},
      {"", 2, 0, 0},
  };
  std::string rows;
  for (size_t i = 0; i < std::size(cases); ++i)
    rows += "(trigger (id " + std::to_string(i) + ") (predicate 9 " + cases[i].name + "))\n";
  // There is no name here, so the kind is never, and 200 in a signed byte becomes 200 - 256 = -56.
  // Id 100 lies well clear of the rows made from the cases.
  rows += "(trigger (id 100) (predicate 200))\n";
  write_table("event_triggers.sexp", rows);
  StoryTables s = load_story();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const EventTrigger& t = s.triggers[i];
    EXPECT_EQ(std::tuple(t.predicate, t.predicate_kind, t.predicate_subject, t.predicate_count),
              std::tuple(int8_t{9}, cases[i].kind, cases[i].subject, cases[i].count))
        << cases[i].name;
  }
  EXPECT_EQ(std::tuple(s.triggers[100].predicate, s.triggers[100].predicate_kind), std::tuple(int8_t{-56}, uint8_t{2}));
}

TEST_F(StoryLoad, GroupsFillByStageAndKeepWhatNoFormNames) {
  write_table("tournament_groups.sexp",
              "(class_tournaments (stage 3) (tournaments 9 9 9 9 9 9 9 9))\n"
              "(class_tournaments (tournaments 9 9 9 9 9 9 9 9))\n"
              "(class_tournaments (stage 1) (tournaments 1 2 3 4 5))\n");
  // The load is called directly so that a value can be set beforehand; the 77 shows that a group
  // no form names isn't cleared.
  StoryTables s;
  s.class_tournaments[0][0] = 77;
  std::string error;
  ASSERT_TRUE(tables_load_story(s, data.root, error)) << error;
  // Five values were given, and the last three places read 0. The forms with stage 3 and with no
  // stage fill nothing, or their nines would show up in one of the groups.
  EXPECT_EQ(std::vector<int32_t>(s.class_tournaments[1], s.class_tournaments[1] + 8),
            (std::vector<int32_t>{1, 2, 3, 4, 5, 0, 0, 0}));
  EXPECT_EQ(s.class_tournaments[0][0], 77);
  EXPECT_EQ(s.class_tournaments[2][0], 0);
  EXPECT_EQ(std::vector<int32_t>(s.area_ranker_tournaments, s.area_ranker_tournaments + 3),
            (std::vector<int32_t>{14, 31, 48}));
  EXPECT_EQ(s.first_ranker_tournament, 49);
  EXPECT_EQ(s.post_game_tournaments[0], 52);
}

// As in the roster's test, the order of the names is the order in which the files are read.
TEST_F(StoryLoad, EachMissingFileEndsTheLoadAfterTheTablesBeforeIt) {
  const char* files[] = {"event_triggers.sexp", "tournaments.sexp",    "tournament_rules.sexp",
                         "day_schedule.sexp",   "opponent_pools.sexp", "tournament_groups.sexp"};
  for (size_t k = 0; k < std::size(files); ++k) {
    // Restores the file the previous pass removed, so exactly one is missing each time.
    SetUp();
    std::filesystem::remove(data.path(std::string("tables/") + files[k]));
    StoryTables s;
    std::string error;
    EXPECT_FALSE(tables_load_story(s, data.root, error));
    EXPECT_EQ(error, "can't open " + data.root + "/tables/" + files[k]);
    // The groups live in fixed arrays whose size tells nothing, so the last entry uses a value
    // instead: 50 comes from the sample file, while 49 is the default that stays when the file
    // wasn't read.
    const size_t filled[] = {s.triggers.size(), s.tournaments.size(),
                             s.rules.size(),    s.days.size(),
                             s.pools.size(),    static_cast<size_t>(s.first_ranker_tournament == 50)};
    for (size_t j = 0; j < std::size(files); ++j)
      EXPECT_EQ(filled[j] > 0, j < k) << files[k] << " missing, " << files[j];
  }
}

// As the roster's: a file with fewer rows than the manifest names is refused
// and its table left as it was; the groups' rows are their three heads.
TEST_F(StoryLoad, ATableWithFewerRowsThanTheManifestNamesIsRefused) {
  data.write("manifest.sexp", fixtures::start_tables_manifest_text());
  // With its full files the sample passes the same manifest, so the cut alone causes the refusals
  // below.
  EXPECT_EQ(load_story().pools.size(), 272u);
  const CutTable cases[] = {
      {"event_triggers.sexp", 55, 110}, {"day_schedule.sexp", 59, 60}, {"tournament_groups.sexp", 4, 5}};
  for (const CutTable& c : cases) {
    // A fresh object for each case, so the empty trigger table checked below can't be left over
    // from another load.
    StoryTables s;
    expect_cut_refused(c, [&](std::string& error) { return tables_load_story(s, data.root, error); });
    if (c.rows == 55) {
      EXPECT_TRUE(s.triggers.empty());
    }
  }
}

// 110 is the answer for not found even when the table is empty. Three default rows carry the
// default state 159, yet it still isn't found, so the lookup gives no row from a table shorter
// than the full 110.
TEST(StoryTablesQuery, AnUnloadedTriggerTableFindsNothing) {
  StoryTables s;
  EXPECT_EQ(s.trigger_for_state(159), 110);
  s.triggers.resize(3);
  EXPECT_EQ(s.trigger_for_state(159), 110);
}

}  // namespace

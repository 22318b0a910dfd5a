// Event triggers: which row fires for a transition, the chain of talk states
// and the repeatable rows, the predicate kinds and the row conditions.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "src/story/story_triggers.h"
#include "tests/story/story_test_util.h"

namespace {

// Drives story_next_state and story_evaluate_triggers over small hand-built tables and checks
// which trigger row answers a transition. The fixture gives row r the talk state 48 + r, so a
// returned state names the row that fired. story_next_state also updates the progress: it marks
// rows done and remembers the source and destination while a chain runs, so the order of calls
// inside a chain test matters. The condition tests use story_evaluate_triggers, which yields a row
// index, or kTriggerRows when nothing matches, and can be asked repeatedly without using the row
// up.
constexpr int32_t kLeft = 10, kDest = 20;

struct Triggers : ::testing::Test {
  StoryTables tables = story_test::blank_story_tables();
  StoryProgress s;
  void SetUp() override {
    // Default rows play state 159, which trigger_for_state would find; give
    // every row a state of its own that no transition here leaves.
    for (int r = 0; r < kTriggerRows; ++r) tables.triggers[r].state = 48 + r;
    // Class c owns tournaments c * 16 to c * 16 + 7, so class 2 has 32..39. The class_wins setup
    // below sets its flags by the same formula and must change with this one.
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 8; ++i) tables.class_tournaments[c][i] = c * 16 + i;
  }
  // Sets only the transition and leaves the other conditions as they were. Calling it again with
  // the default arguments puts src and dst back to kLeft and kDest.
  EventTrigger& row(int r, int32_t src = kLeft, int32_t dst = kDest) {
    tables.triggers[r].src = src;
    tables.triggers[r].dst = dst;
    return tables.triggers[r];
  }
  // One bit per row, 32 rows to a word: row 40 is bit 8 of word 1.
  bool done(int r) const { return (s.events_done[r / 32] >> (r % 32)) & 1u; }
  // Advances s as well as returning a state, so two equal calls in a row can give different
  // answers.
  int32_t next(int32_t left, int32_t dst = kDest) { return story_next_state(s, tables, left, dst); }
};

TEST_F(Triggers, NoRowReturnsTheDestinationAndKeepsTheMemory) {
  // Rows 4 and 5 each match just one half of the transition, so a match on src or dst alone would
  // show up here.
  row(4, kLeft, kDest + 1);
  row(5, kLeft + 1, kDest);
  row(6, 159, 159);
  StoryProgress before = s;
  EXPECT_EQ(next(kLeft), kDest);
  EXPECT_EQ(next(159, 159), 159) << "src and dst of 159 never match";
  // Comparing the whole object catches a write to any field, not just to the ones the other tests
  // read.
  EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0);
  int32_t out = 0;
  EXPECT_EQ(story_evaluate_triggers(s, tables, kLeft, kDest, out), kTriggerRows);
  EXPECT_EQ(out, kDest);
}

TEST_F(Triggers, TwoRowsChainInRowOrderThenTheDestinationFollows) {
  // Set up in reverse on purpose: row 3 must still play before row 7, because the row index
  // decides and not the order of setup.
  row(7);
  row(3);
  EXPECT_EQ(next(kLeft), 48 + 3);
  EXPECT_EQ(s.talk_src, kLeft);
  EXPECT_EQ(s.talk_dst, kDest);
  EXPECT_TRUE(done(3));
  EXPECT_EQ(next(48 + 3, 159), 48 + 7) << "the chain goes on from the remembered transition";
  EXPECT_TRUE(done(7));
  EXPECT_EQ(next(48 + 7, 159), kDest);
  EXPECT_EQ(next(kLeft), kDest) << "both rows are done";
}

TEST_F(Triggers, RepeatableRowFiresAgainAfterItsChain) {
  row(2).repeat = -1;
  row(9);
  s.events_done[1] = 1u << 8;  // row 40, repeatable but not part of this chain
  tables.triggers[40].repeat = -1;
  EXPECT_EQ(next(kLeft), 48 + 2);
  EXPECT_EQ(next(48 + 2), 48 + 9);
  EXPECT_EQ(next(48 + 9), kDest);
  EXPECT_FALSE(done(2));
  EXPECT_FALSE(done(40)) << "the chain's end clears every repeatable row";
  // Row 9 is not repeatable and stays done, so the second pass below plays row 2 alone and then
  // goes straight to kDest.
  EXPECT_TRUE(done(9));
  EXPECT_EQ(next(kLeft), 48 + 2);
  EXPECT_EQ(next(48 + 2), kDest);
}

TEST_F(Triggers, TalkStateWithoutATriggerContinuesTheRememberedChain) {
  // State 60 belongs to row 12, which has no part in this transition. The preset 30 -> 31 must
  // pick row 5, and the 99 passed by the caller is ignored both times.
  row(5, 30, 31);
  s.talk_src = 30;
  s.talk_dst = 31;
  EXPECT_EQ(next(48 + 12, 99), 48 + 5) << "reached by an override, the talk state still chains";
  EXPECT_EQ(next(48 + 5, 99), 31);
}

TEST_F(Triggers, AnEndedChainIsForgottenSoTheMenusTalkGoesBack) {
  row(3);
  EXPECT_EQ(next(kLeft), 48 + 3);
  EXPECT_EQ(next(48 + 3, 159), kDest);
  EXPECT_EQ(s.talk_src, 159);
  EXPECT_EQ(s.talk_dst, 159);
  // A conversation-menu talk with an enabled row of its own, left for the
  // menu later: no old chain sends it elsewhere.
  EXPECT_EQ(next(48 + 20, 19), 19);
  // Here the destination equals the value that marks a forgotten chain, and it must still be
  // returned unchanged.
  EXPECT_EQ(next(48 + 20, 159), 159);
}

TEST_F(Triggers, DisabledTalkRowIsAnOrdinaryState) {
  // A conversation-menu talk: its row is disabled, so leaving it is an
  // ordinary transition and its destination comes back.
  tables.triggers[20].enabled = 0;
  // A live chain that row 3 could continue. If state 68 were treated as a talk state, the next
  // call would return 51 instead of 19.
  s.talk_src = kLeft;
  s.talk_dst = kDest;
  row(3);
  EXPECT_EQ(next(48 + 20, 19), 19);
  EXPECT_FALSE(done(3));
  EXPECT_FALSE(story_trigger_enabled(tables, 48 + 20));
  EXPECT_TRUE(story_trigger_enabled(tables, 48 + 3));
  // State 5 lies below 48 and no row plays it.
  EXPECT_FALSE(story_trigger_enabled(tables, 5));
  row(21, 48 + 20, 19).enabled = 0;
  EXPECT_EQ(next(48 + 20, 19), 19) << "a disabled row never fires";
}

// The range may be given in either direction: 5 to 3 needs rows 3, 4 and 5 done, so a missing 4
// blocks it. A 0 at either end means no prerequisite. 200 becomes -56 in an int8_t, and such an
// end blocks the row even with the first 32 rows done.
TEST_F(Triggers, PrerequisiteRanges) {
  struct Case {
    int8_t first, last;
    uint32_t done_bits;
    bool fires;
  } cases[] = {
      {5, 3, (1u << 3) | (1u << 4) | (1u << 5), true},
      {5, 3, (1u << 3) | (1u << 5), false},
      {3, 5, (1u << 3) | (1u << 4) | (1u << 5), true},
      {0, 9, 0, true},
      {9, 0, 0, true},
      {static_cast<int8_t>(200), 3, 0xffffffffu, false},
      {3, static_cast<int8_t>(200), 0xffffffffu, false},
  };
  for (const Case& c : cases) {
    s = StoryProgress{};
    s.events_done[0] = c.done_bits;
    // The fresh row drops the previous case's range, but also its src, dst and state, which is why
    // they are all set again after it.
    tables.triggers[60] = EventTrigger{};
    row(60).prereq_first = c.first;
    tables.triggers[60].prereq_last = c.last;
    tables.triggers[60].state = 48 + 60;
    int32_t out = 0;
    // The unary plus turns the int8_t into an int, so a failure prints a number and not a
    // character.
    EXPECT_EQ(story_evaluate_triggers(s, tables, kLeft, kDest, out) == 60, c.fires) << +c.first << " " << +c.last;
  }
}

TEST_F(Triggers, StageNightTournamentAndRuleConditions) {
  // An area maps to day slot area / 2, and odd areas are the night ones. Areas 4 and 5 therefore
  // play tournament 40, areas 2 and 3 tournament 41.
  tables.days[0].tournament[2] = 40;
  tables.days[0].tournament[1] = 41;
  tables.tournaments[40].rule = 9;
  EventTrigger& r = row(1);
  r.stage = 2;
  for (int32_t area = 0; area < 8; ++area) {
    s.area_selected = area;
    int32_t out = 0;
    EXPECT_EQ(story_evaluate_triggers(s, tables, kLeft, kDest, out) == 1, area == 4 || area == 5) << area;
  }
  // Stage 4 puts no limit on the slot: areas 1, 3, 5 and 7 all pass once night is 1.
  r.stage = 4;
  r.night = 1;
  for (int32_t area = 0; area < 8; ++area) {
    s.area_selected = area;
    int32_t out = 0;
    EXPECT_EQ(story_evaluate_triggers(s, tables, kLeft, kDest, out) == 1, area % 2 == 1) << area;
  }
  // With night at 2 an even area passes again, as area 4 shows.
  r.night = 2;
  r.tournament = 40;
  r.rule = 9;
  int32_t out = 0;
  s.area_selected = 4;
  EXPECT_EQ(story_evaluate_triggers(s, tables, kLeft, kDest, out), 1);
  s.area_selected = 2;
  EXPECT_EQ(story_evaluate_triggers(s, tables, kLeft, kDest, out), kTriggerRows) << "tournament 41 is not 40";
  r.tournament = 56;
  EXPECT_EQ(story_evaluate_triggers(s, tables, kLeft, kDest, out), kTriggerRows) << "41 has rule 0, not 9";
  // 56 for the tournament and 28 for the rule act as wildcards, so tournament 41 with rule 0 now
  // matches.
  r.rule = 28;
  EXPECT_EQ(story_evaluate_triggers(s, tables, kLeft, kDest, out), 1);
}

TEST_F(Triggers, PredicateKindsWithTheEntryValues) {
  // Current slot 1 (area 2 or 3) plays tournament 41 today.
  tables.days[0].tournament[1] = 41;
  struct Case {
    const char* name;
    uint8_t kind;
    int32_t subject, count;
    std::function<void(StoryTables&, StoryProgress&)> setup;
    bool holds;
  };
  auto rule = [](int32_t r) { return [r](StoryTables& t, StoryProgress&) { t.tournaments[41].rule = r; }; };
  auto nothing = [](StoryTables&, StoryProgress&) {};
  // The win flag for tournament 41 sits at index 31. Kinds 5 to 7 compare the wins now, 1 or 0,
  // with the value at entry: won with entry 0 is a change, won with entry 1 is not.
  auto ranker_bout = [](bool won, int32_t entry) {
    return [won, entry](StoryTables& t, StoryProgress& p) {
      t.tournaments[41].rule = 22;
      p.tournament_won[31] = won ? 1 : 0;
      p.ranker_wins_at_entry = entry;
    };
  };
  // Fills day slot 2, not the current slot 1: the subject of kind 4 indexes the slots directly and
  // is not halved like area_selected.
  auto ranker_today = [](int32_t rule_number, bool won) {
    return [rule_number, won](StoryTables& t, StoryProgress& p) {
      t.days[0].tournament[2] = 44;
      t.tournaments[44].rule = rule_number;
      p.tournament_won[48] = won ? 1 : 0;
    };
  };
  auto class_wins = [](int32_t c, int32_t n, int32_t entry) {
    return [c, n, entry](StoryTables&, StoryProgress& p) {
      for (int i = 0; i < n; ++i) p.tournament_won[c * 16 + i] = 1;
      p.class_wins_at_entry = entry;
    };
  };
  // Sets every second entry, so 4 songs reach up to index 6. The check must count the set entries;
  // going by the highest index would wrongly pass 5.
  auto songs = [](int32_t n) {
    return [n](StoryTables&, StoryProgress& p) {
      for (int i = 0; i < n; ++i) p.songs[i * 2] = 1;
    };
  };
  const Case cases[] = {
      {"none", 0, 0, 0, nothing, true},
      {"always", 1, 0, 0, nothing, true},
      {"never", 2, 0, 0, nothing, false},
      {"kind 13", 13, 0, 0, nothing, false},
      {"rule 1..4 at 4", 3, 0, 0, rule(4), true},
      {"rule 1..4 at 5", 3, 0, 0, rule(5), false},
      {"rule 1..4 at 0", 3, 0, 0, rule(0), false},
      {"area 2 ranker today", 4, 2, 0, ranker_today(22, false), true},
      {"area 2 ranker already won", 4, 2, 0, ranker_today(22, true), false},
      {"area 2 not a ranker bout", 4, 2, 0, ranker_today(21, false), false},
      {"area 2 empty slot", 4, 2, 0, nothing, false},
      {"area 7", 4, 7, 0, ranker_today(22, false), false},
      {"bout won", 5, 0, 0, ranker_bout(true, 0), true},
      {"bout won before entry", 5, 0, 0, ranker_bout(true, 1), false},
      {"bout unwon", 6, 0, 0, ranker_bout(false, 0), true},
      {"bout unwon but changed", 6, 0, 0, ranker_bout(false, 1), false},
      {"bout unwon any, same", 7, 0, 0, ranker_bout(true, 1), true},
      {"bout unwon any, changed", 7, 0, 0, ranker_bout(true, 0), false},
      {"story >= 3 at 3", 8, 0, 3, class_wins(0, 3, 0), true},
      {"story >= 4 at 3", 8, 0, 4, class_wins(0, 3, 0), false},
      {"rule 23", 9, 0, 0, rule(23), true},
      {"rule 22 is not 23", 9, 0, 0, rule(22), false},
      {"class wins changed", 10, 0, 0, class_wins(1, 2, 1), true},
      {"class wins same", 10, 0, 0, class_wins(1, 2, 2), false},
      {"songs >= 5 at 5", 11, 0, 5, songs(5), true},
      {"songs >= 5 at 4", 11, 0, 5, songs(4), false},
      {"class 2 wins >= 3", 12, 2, 3, class_wins(2, 3, 0), true},
      {"class 2 wins >= 4", 12, 2, 4, class_wins(2, 3, 0), false},
      {"class 3", 12, 3, 0, nothing, true},
  };
  for (const Case& c : cases) {
    // Predicate 10 consults the kind, while 75 fires whatever the kind says, even for "never".
    for (int8_t predicate : {int8_t{10}, int8_t{75}}) {
      // The setups write to the tables, so each run works on its own copy and leaves the fixture's
      // for the next.
      StoryTables t = tables;
      s = StoryProgress{};
      s.area_selected = 2;
      c.setup(t, s);
      EventTrigger& r = t.triggers[8];
      r.src = kLeft;
      r.dst = kDest;
      r.predicate = predicate;
      r.predicate_kind = c.kind;
      r.predicate_subject = c.subject;
      r.predicate_count = c.count;
      int32_t out = 0;
      bool fired = story_evaluate_triggers(s, t, kLeft, kDest, out) == 8;
      EXPECT_EQ(fired, predicate == 75 || c.holds) << c.name << " predicate " << +predicate;
    }
  }
}

}  // namespace

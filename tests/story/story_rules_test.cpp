// Career rules: the day schedule and advance, money, beaten states, counts,
// slot status and the entry fee, settlement and booking.
#include <gtest/gtest.h>

#include <cstring>

#include "src/story/story.h"
#include "src/world/world.h"
#include "tests/fixtures/start_tables.h"
#include "tests/story/story_test_util.h"

namespace {

using story_test::blank_story_tables;

// The world begins with day 17 and money 5, so the test fails if a new game keeps either value
// instead of writing its own.
TEST(StoryRules, NewGameIsDayZeroWithStartMoneyAndDayZerosLineup) {
  StoryTables tables = fixtures::sample_story_tables();
  World world;
  world.story.day = 17;
  world.story.money = 5;
  story_begin_new_game(world.story, tables, 0);
  EXPECT_EQ(world.story.day, 0);
  EXPECT_EQ(world.story.money, 20000);
  for (int k = 0; k < 3; ++k) {
    int32_t t = tables.days[0].tournament[k];
    // Any negative entry in the day's schedule means an empty slot and must reach the line-up as
    // exactly -1.
    EXPECT_EQ(world.story.lineup[k], t < 0 ? -1 : t) << k;
  }
  EXPECT_EQ(world.story.lineup[3], -1) << "slot 3 is never written";
}

// Day 59 is the last and wraps to 0. Cycles rise only on that wrap and only with beaten set: day
// 59 with 3 cycles gives 4 when beaten, while an unbeaten wrap or a beaten day 58 leaves the count
// alone. Both counters saturate instead of overflowing: cycles stay at INT32_MAX, and days played
// stop at 9999, even when they start at INT32_MAX. There is no lower clamp, so -7 becomes -6.
TEST(StoryRules, DayAdvanceWrapsCountsCyclesAndCapsDaysPlayed) {
  StoryTables tables = blank_story_tables();
  struct Case {
    int32_t day, cycles, days_played;
    uint8_t beaten;
    int32_t want_day, want_cycles, want_played;
  } cases[] = {
      {0, 0, 0, 0, 1, 0, 1},
      {58, 0, 5, 1, 59, 0, 6},
      {59, 0, 5, 0, 0, 0, 6},
      {59, 3, 5, 1, 0, 4, 6},
      {59, INT32_MAX, 0, 1, 0, INT32_MAX, 1},
      {10, 0, 9998, 0, 11, 0, 9999},
      {10, 0, 9999, 0, 11, 0, 9999},
      {10, 0, INT32_MAX, 0, 11, 0, 9999},
      {10, 0, -7, 0, 11, 0, -6},
  };
  for (const Case& c : cases) {
    StoryProgress s;
    s.day = c.day;
    s.cycles = c.cycles;
    s.days_played = c.days_played;
    s.beaten = c.beaten;
    // Seeded with 300 in every case because the advance must zero it whether or not the day wraps.
    s.map_spin_money = 300;
    story_advance_day(s, tables, 0);
    EXPECT_EQ(s.day, c.want_day) << c.day;
    EXPECT_EQ(s.cycles, c.want_cycles) << c.day << " " << c.cycles;
    EXPECT_EQ(s.days_played, c.want_played) << c.days_played;
    EXPECT_EQ(s.map_spin_money, 0);
  }
}

// The stored line-up is derived from the schedule and the progress. Tournament 48 is removed once
// won, and 49 stays 49 until beaten is set, after which it becomes 52 plus the variant.
TEST(StoryRules, DaySetUpDropsAWonTournament48AndReadsTheFirstRankerAsPostGame) {
  StoryTables tables = blank_story_tables();
  tables.days[4].tournament[0] = 48;
  tables.days[4].tournament[1] = 7;
  tables.days[4].tournament[2] = 49;
  StoryProgress s;
  s.tournament_won[48] = 1;
  s.tournament_won[7] = 1;
  story_set_up_day(s, tables, 4, 0);
  EXPECT_EQ(s.lineup[0], -1);
  EXPECT_EQ(s.lineup[1], 7) << "any other won tournament stays";
  EXPECT_EQ(s.lineup[2], 49);
  EXPECT_FALSE(story_day_has_post_game(s, tables, 4));

  s.beaten = 1;
  s.day = 4;
  // An area number is slot * 2 + night, so 5 is slot 2 at night.
  s.area_selected = 5;  // slot 2
  // Variants 3 and -1 are out of range and fall back to variant 0, giving 52; variant 2 below
  // gives 52 + 2 = 54.
  for (int32_t variant : {0, 3, -1}) {
    story_set_up_day(s, tables, 4, variant);
    EXPECT_EQ(s.lineup[2], 52) << variant;
  }
  story_set_up_day(s, tables, 64, 2);  // day 64 is day 4
  EXPECT_EQ(s.lineup[2], 54);
  // The line-up now holds 54, yet this reads 52: the lookup goes back to the day's schedule and
  // knows nothing of the variant.
  EXPECT_EQ(story_slot_tournament(s, tables, 4, 2), 52);
  EXPECT_EQ(story_current_tournament(s, tables), 52);
  EXPECT_TRUE(story_day_has_post_game(s, tables, 4));
  EXPECT_EQ(story_slot_tournament(s, tables, 4, 4), 0) << "a slot above 3 reads 0";
  // Area 6 is slot 3, which has no tournament here, and -2 lies below the first slot; both must
  // give -1 and not a tournament number.
  s.area_selected = 6;
  EXPECT_EQ(story_current_tournament(s, tables), -1);
  s.area_selected = -2;
  EXPECT_EQ(story_current_tournament(s, tables), -1);
}

// Money is kept in 0..99999999. The delta has to be clamped before the addition, since 99999990 +
// INT64_MAX would overflow even in 64 bits. Clamping the sum as well repairs bad starting values:
// -50 + 10 is -40 and ends at 0.
TEST(StoryRules, MoneyClampsTheDeltaAndTheSum) {
  struct Case {
    int32_t money;
    int64_t delta;
    int32_t want;
  } cases[] = {
      {50, -200000000, 0}, {0, 200000000, 99999999},        {99999999, 1, 99999999},
      {1, INT64_MIN, 0},   {99999990, INT64_MAX, 99999999}, {500, -499, 1},
      {-50, 10, 0},        {-100000000, 99999999, 0},
  };
  for (const Case& c : cases) {
    StoryProgress s;
    s.money = c.money;
    EXPECT_EQ(story_add_money(s, c.delta), c.want) << c.money << " " << c.delta;
    EXPECT_EQ(s.money, c.want);
  }
}

// A state is -1 for nobody, 0 for unbeaten and 1 for beaten. In a pool, entry 0 is the primary and
// alternate n is entry n + 1. Marking a place in range writes 1 even over -1, as pool 271 shows,
// while pool 272, alternate 8, tournament 56 and role 3 are out of range and read -1 before and
// after.
TEST(StoryRules, BeatenStatesByPlace) {
  StoryProgress s;
  s.tournament_won[3] = 0;
  struct Case {
    TicketPlace place;
    int32_t before, after;
  } cases[] = {
      {{kRoleFixed, 0, -1, 3}, 0, 1},       {{kRolePrimary, 271, -1, -1}, -1, 1},
      {{kRoleAlternate, 5, 7, -1}, -1, 1},  {{kRoleAlternate, 272, 0, -1}, -1, -1},
      {{kRoleAlternate, 5, 8, -1}, -1, -1}, {{kRoleFixed, 0, -1, 56}, -1, -1},
      {{kRolePrimary, -1, -1, -1}, -1, -1}, {{3, 0, 0, 0}, -1, -1},
  };
  for (const Case& c : cases) {
    StoryProgress before = s;
    EXPECT_EQ(story_beaten_state(s, c.place), c.before) << c.place.role << " " << c.place.pool;
    story_mark_beaten(s, c.place);
    EXPECT_EQ(story_beaten_state(s, c.place), c.after) << c.place.role << " " << c.place.pool;
    if (c.after == -1) {
      EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0) << "an out-of-range place changes nothing";
    }
  }
  EXPECT_EQ(s.pools[5][8], 1) << "alternate 7 is entry 8";
  EXPECT_TRUE(story_tournament_won(s, 3));
  EXPECT_FALSE(story_tournament_won(s, 56));
  // As an unsigned number -1 is 4294967295, far past the last tournament, 55, so it reads as not
  // won.
  EXPECT_FALSE(story_tournament_won(s, static_cast<uint32_t>(-1)));
}

// Class c holds tournaments c * 16 to c * 16 + 7. Each class also has its own area ranker, and the
// rankers counted here are 14 and 48. The progress count adds the class wins and the ranker wins:
// 8 + 7 + 0 + 2 = 17.
TEST(StoryRules, CountsOfClassesRankersSongsAndEvents) {
  StoryTables tables = blank_story_tables();
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 8; ++i) tables.class_tournaments[c][i] = c * 16 + i;
  tables.class_tournaments[1][7] = 77;  // out of range, never counts
  StoryProgress s;
  for (int t = 0; t < 8; ++t) s.tournament_won[t] = 1;
  // Tournament 23 is won as well, but class 1's row now names 77 in its place, so the class still
  // counts 7 wins.
  for (int t = 16; t < 24; ++t) s.tournament_won[t] = 1;
  s.tournament_won[14] = 1;
  s.tournament_won[48] = 1;
  s.tournament_won[49] = 1;  // first ranker: not counted
  EXPECT_EQ(story_class_wins(s, tables, 0), 8);
  EXPECT_EQ(story_class_wins(s, tables, 1), 7);
  EXPECT_EQ(story_class_wins(s, tables, 3), 0);
  EXPECT_TRUE(story_ranker_won(s, tables, 0));
  EXPECT_FALSE(story_ranker_won(s, tables, 1));
  EXPECT_FALSE(story_ranker_won(s, tables, 3));
  EXPECT_EQ(story_rankers_won(s, tables), 2);
  EXPECT_EQ(story_progress_count(s, tables), 8 + 7 + 0 + 2);

  // The six marked songs straddle 191 and 192, and only three of them count.
  for (int song : {0, 77, 191, 192, 200, 209}) s.songs[song] = 1;
  EXPECT_EQ(story_songs_count(s), 3);

  // A repeat of -1 marks a repeatable event, which is left out of both the total and the seen
  // count.
  tables.triggers[2].repeat = -1;
  tables.triggers[3].repeat = -1;
  s.events_done[0] = (1u << 1) | (1u << 2);
  // Events are stored one bit per row, 32 to a word, so row 109 is word 3, bit 13.
  s.events_done[3] = 1u << (109 - 96);
  EXPECT_EQ(story_events_total(tables), 108);
  EXPECT_EQ(story_events_seen(s, tables), 2) << "rows 1 and 109; row 2 is repeatable";
}

// Reset derives each state from the tables: 0 where a pool or tournament names an opponent, -1
// where it names nobody. The tables must therefore be complete before it runs. Song 77 goes to 2
// where song 5 goes to 0.
TEST(StoryRules, ResetFollowsTheTablesAndKeepsDayMoneyAndRules) {
  StoryTables tables = blank_story_tables();
  tables.pools[3].primary = 9;
  tables.pools[3].alternates[7] = 4;
  tables.tournaments[5].fixed_opponent = 12;
  StoryProgress s;
  s.day = 33;
  s.money = 4444;
  s.beaten = 1;
  s.cycles = 3;
  s.days_played = 90;
  s.events_done[4] = 0xffffffffu;
  s.songs[5] = 2;
  s.tune_divisor = 0;
  s.lineup[3] = 8;
  story_reset(s, tables);
  EXPECT_EQ(s.pools[3][0], 0);
  EXPECT_EQ(s.pools[3][8], 0);
  EXPECT_EQ(s.pools[3][1], -1);
  EXPECT_EQ(s.pools[0][0], -1);
  EXPECT_EQ(s.tournament_won[5], 0);
  EXPECT_EQ(s.tournament_won[6], -1);
  EXPECT_EQ(s.songs[5], 0);
  EXPECT_EQ(s.songs[77], 2);
  EXPECT_EQ(s.events_done[4], 0u);
  EXPECT_EQ(s.beaten, 0);
  EXPECT_EQ(s.cycles, 0);
  EXPECT_EQ(s.days_played, 0);
  EXPECT_EQ(s.day, 33);
  EXPECT_EQ(s.money, 4444);
  EXPECT_EQ(s.tune_divisor, 0);
  EXPECT_EQ(s.lineup[3], 8);
}

// The three fees, 100, 700 and 300, all differ, so the money left after paying tells which rule
// row was read. Tournaments without a rule set here use rule 0.
struct SlotTables {
  StoryTables tables = blank_story_tables();
  SlotTables() {
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 8; ++i) tables.class_tournaments[c][i] = c * 16 + i;
    tables.tournaments[0].rule = 4;
    tables.tournaments[0].night = 1;
    tables.tournaments[9].rule = 6;
    tables.tournaments[9].night = 0;
    tables.rules[0].entry_fee = 100;
    tables.rules[4].entry_fee = 700;
    tables.rules[6].entry_fee = 300;
  }
};

// The status codes are 1 for no tournament, 2 for too little money, 3 for an area ranker still
// locked, 4 for the first ranker still locked and 5 for open. Slot 3 gives 0 although its line-up
// entry is filled.
TEST(StoryRules, SlotStatusInOrder) {
  SlotTables st;
  const StoryTables& tables = st.tables;
  StoryProgress s;
  s.money = 500;
  s.lineup[0] = 9;
  s.lineup[1] = 31;  // class 1's area ranker
  s.lineup[2] = 49;  // the first ranker
  s.lineup[3] = 9;
  EXPECT_EQ(story_slot_status(s, tables, 3), 0);
  EXPECT_EQ(story_slot_status(s, tables, 4), 1);
  EXPECT_EQ(story_slot_status(s, tables, 0), 5);
  EXPECT_EQ(story_slot_status(s, tables, 1), 3);
  EXPECT_EQ(story_slot_status(s, tables, 2), 4);
  // One short of rule 6's fee of 300.
  s.money = 299;
  EXPECT_EQ(story_slot_status(s, tables, 0), 2);
  for (int t = 16; t < 24; ++t) s.tournament_won[t] = 1;
  EXPECT_EQ(story_slot_status(s, tables, 1), 5) << "tournament 31 reads rule 0's fee of 100";
  // With the area rankers of all three classes beaten, 14, 31 and 48, the first ranker opens.
  for (int t : {14, 31, 48}) s.tournament_won[t] = 1;
  EXPECT_EQ(story_slot_status(s, tables, 2), 5);
  s.lineup[0] = -1;
  EXPECT_EQ(story_slot_status(s, tables, 0), 1);

  // The fee is compared unsigned: a negative fee is never met.
  st.tables.rules[6].entry_fee = -1;
  s.lineup[0] = 9;
  // The fee of -1 compares as 4294967295, so even the highest money falls short.
  s.money = 99999999;
  EXPECT_EQ(story_slot_status(s, st.tables, 0), 2);
}

// Line-up entries from a save, and rule numbers from the tables, outside
// their rows read tournament 0 and rule 0.
TEST(StoryRules, OutOfRangeLineupAndRuleReadRowZero) {
  for (int32_t t : {56, 200, -1, INT32_MIN}) {
    SlotTables st;
    StoryProgress s;
    s.money = 1000;
    s.lineup[0] = t;
    // For 56 and 200 the area is 0 * 2 + 1, the 1 being tournament 0's night flag. A negative
    // entry counts as no tournament and adds no night.
    EXPECT_EQ(story_select_slot(s, st.tables, 0), t < 0 ? 0 : 1) << t;
    EXPECT_EQ(story_slot_status(s, st.tables, 0), t < 0 ? 1 : 5) << t;
    // Paying doesn't look at the slot status: a negative entry, whose status is 1, is still
    // charged 1000 - 700 = 300.
    story_pay_entry_fee(s, st.tables, 0);
    EXPECT_EQ(s.money, 300) << t << ": tournament 0's rule 4 costs 700";
    // Unlike the fee lookup, this one doesn't fall back to row 0 and reports -1.
    EXPECT_EQ(story_tournament_rule(st.tables, t), -1) << t;
  }
  for (int32_t rule : {28, -5}) {
    SlotTables st;
    st.tables.tournaments[9].rule = rule;
    StoryProgress s;
    s.money = 150;
    s.lineup[0] = 9;
    EXPECT_EQ(story_slot_status(s, st.tables, 0), 5) << rule << ": rule 0's fee of 100";
    story_pay_entry_fee(s, st.tables, 0);
    EXPECT_EQ(s.money, 50) << rule;
  }
  // With no rows at all, even a tournament number in range reads a default row, with rule 0 and no
  // fee.
  StoryTables empty;
  StoryProgress s;
  s.lineup[0] = 3;
  EXPECT_EQ(story_slot_status(s, empty, 0), 5) << "no tables: a free default row";
  EXPECT_EQ(story_tournament_rule(empty, 3), 0);
}

// Paying also stores the class and ranker wins at that moment. The slot number picks the class:
// slot 1 counts class 1's wins, 16 to 19 and ranker 31, although its tournament, 9, is in no class
// row.
TEST(StoryRules, SelectSlotAndEntryFeeRememberTheWins) {
  SlotTables st;
  StoryProgress s;
  s.lineup[1] = 9;
  s.lineup[2] = 0;
  EXPECT_EQ(story_select_slot(s, st.tables, 1), 2);
  EXPECT_EQ(story_select_slot(s, st.tables, 2), 5);
  EXPECT_EQ(story_select_slot(s, st.tables, 3), 6) << "slot 3 without a tournament";
  EXPECT_EQ(s.area_selected, 6);

  s.money = 1000;
  for (int t = 16; t < 20; ++t) s.tournament_won[t] = 1;
  s.tournament_won[31] = 1;
  story_pay_entry_fee(s, st.tables, 1);
  EXPECT_EQ(s.money, 700);
  EXPECT_EQ(s.class_wins_at_entry, 4);
  EXPECT_EQ(s.ranker_wins_at_entry, 1);
  s.money = 50;
  s.lineup[0] = -1;
  story_pay_entry_fee(s, st.tables, 0);
  EXPECT_EQ(s.money, 0) << "tournament 0's fee, clamped at 0";
  // Slot 7 has no class, so both remembered counts must be 0.
  story_pay_entry_fee(s, st.tables, 7);
  EXPECT_EQ(s.class_wins_at_entry, 0);
  EXPECT_EQ(s.ranker_wins_at_entry, 0);

  // Kind 2 is the first ranker, 1 is the given class's own area ranker and 0 is anything else; 31
  // is a ranker only when asked about class 1.
  EXPECT_EQ(story_tournament_kind(st.tables, 0, 49), 2);
  EXPECT_EQ(story_tournament_kind(st.tables, 1, 31), 1);
  EXPECT_EQ(story_tournament_kind(st.tables, 0, 31), 0);
  EXPECT_EQ(story_tournament_kind(st.tables, 4, 31), 0);
}

// The settlement is prize minus repairs, but never below minus the money: repairs of 500 against
// money of 300 settle at -300.
TEST(StoryRules, SettlementLosesNoMoreThanTheMoney) {
  struct Case {
    int32_t prize, repair, money, want;
  } cases[] = {{0, 500, 300, -300}, {0, 500, 800, -500}, {1000, 400, 0, 600}, {100, 100, 0, 0}, {0, 1, 0, 0}};
  for (const Case& c : cases) {
    BattleResult r;
    r.prize = c.prize;
    r.weapon_repair[2] = c.repair / 2;
    // Taking the rest by subtraction keeps odd totals whole: a repair of 1 splits into 0 for the
    // weapon and 1 for the frame.
    r.frame_repair = c.repair - c.repair / 2;
    StoryProgress s;
    s.money = c.money;
    EXPECT_EQ(story_fight_settlement(r, s), c.want) << c.prize << " " << c.repair << " " << c.money;
  }
}

// Negative values compare as huge unsigned ones: a total of -1 is capped to 99999999, a best of -1
// is never beaten, and steps of -3 become the cap of 215996400 and the longest battle. Only a
// positive settlement adds to the total, and wins need returned set. Money is capped but the
// settlement isn't added to it, so 10 stays 10 after a settlement of 500.
TEST(StoryRules, BookFightCapsWithUnsignedComparisons) {
  struct Case {
    int32_t settlement, total, best, battles, wins, longest, shortest, steps, destroyed, lost;
    uint8_t returned;
    int32_t money;
    int32_t w_total, w_best, w_battles, w_wins, w_longest, w_shortest, w_destroyed, w_money;
  } cases[] = {
      {500, 10, 100, 0, 0, 0, 215996400, 3600, 0, 2, 1, 10, 510, 500, 1, 1, 3600, 3600, 2, 10},
      {-500, 10, 100, 5, 5, 100, 50, 70, 0, 0, 0, 0, 10, 100, 6, 5, 100, 50, 0, 0},
      {5, 99999998,  0,        999999, 999999, 0,      0, 0, 9998, 5,
       1, 100000000, 99999999, 5,      999999, 999999, 0, 0, 9999, 99999999},
      {0, -1, -1,       999998, INT32_MAX, -1,     -1, 215996401, 9999, INT32_MAX,
       1, 5,  99999999, -1,     999999,    999999, -1, 215996400, 9999, 5},
      {7, 0, -2, 0, 0, 5, 9, -3, 0, 0, 0, -9, 7, -2, 1, 0, 215996400, 9, 0, -9},
  };
  for (const Case& c : cases) {
    BattleResult r;
    r.returned = c.returned;
    r.steps = c.steps;
    r.broken_weapons = c.lost;
    // A prize that differs from the settlements shows that the booked amount is the argument, and
    // gives the clearing something to erase.
    r.prize = 3;
    PilotProfile p;
    p.total_earned = c.total;
    p.best_payout = c.best;
    p.battles = c.battles;
    p.wins = c.wins;
    p.longest_battle = c.longest;
    p.shortest_battle = c.shortest;
    p.weapons_destroyed = c.destroyed;
    StoryProgress s;
    s.money = c.money;
    story_book_fight(r, p, s, c.settlement);
    SCOPED_TRACE(c.settlement);
    EXPECT_EQ(p.total_earned, c.w_total);
    EXPECT_EQ(p.best_payout, c.w_best);
    EXPECT_EQ(p.battles, c.w_battles);
    EXPECT_EQ(p.wins, c.w_wins);
    EXPECT_EQ(p.longest_battle, c.w_longest);
    EXPECT_EQ(p.shortest_battle, c.w_shortest);
    EXPECT_EQ(p.weapons_destroyed, c.w_destroyed);
    EXPECT_EQ(s.money, c.w_money);
    BattleResult zero;
    EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0) << "the result is cleared";
  }
}

}  // namespace

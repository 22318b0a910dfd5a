// Tournament entry and tickets: the queue operations, entering a tournament,
// the draw's random order and its refusals, filling and returning roster
// entries, and the day's line-up.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "src/story/story_rumble.h"
#include "src/world/world.h"
#include "src/world/world_hash.h"
#include "tests/fixtures/rand_table_fixture.h"
#include "tests/story/story_test_util.h"

namespace {

// Builds an alternate's ticket: opponent o, entry a of the given pool, and no tournament, since
// only fixed tickets need one.
OpponentTicket alt(int32_t o, int32_t pool, int32_t a) { return OpponentTicket{o, kRoleAlternate, pool, a, -1}; }

// The first index i at or above `from` whose draw i + ahead reads a value
// that `pred` accepts.
template <typename P>
int32_t index_where(int32_t ahead, P pred, int32_t from = 0) {
  for (int32_t i = from; i < kRandomTableSize; ++i) {
    if (pred(fixtures::rand_table_value((i + ahead) % kRandomTableSize))) return i;
  }
  // The predicate has to match some table value, because callers store the result straight in
  // world->random.
  return -1;
}

// Each test gets a fresh world and tables it may change freely. SetUp loads the random table,
// which must be there before any draw.
struct Rumble : ::testing::Test {
  StoryTables tables = story_test::blank_story_tables();
  RosterTables roster = story_test::blank_roster(50);
  std::unique_ptr<World> world = std::make_unique<World>();
  void SetUp() override { story_test::load_random_table(); }
  RumbleContext& ctx(int k = 0) { return world->rumble[k]; }
};

// In a queue, ready is the number of tickets present and drawable the number of leading ones that
// may be drawn in this pass. An add raises count, ready and drawable; a return raises only count
// and ready, so a returned ticket can't be drawn again at once.
TEST_F(Rumble, QueueAddReturnAndValidity) {
  TicketQueue q;
  story_queue_add(q, alt(5, 1, 0));
  story_queue_add(q, alt(-1, 1, 0));
  // Opponent numbers run from 0 to 1186, so this one and the -1 before it are refused and only the
  // first add counts.
  story_queue_add(q, alt(1187, 1, 0));
  EXPECT_EQ(q.count, 1);
  EXPECT_EQ(q.drawable, 1);
  EXPECT_EQ(q.ready, 1);
  for (int i = 0; i < 80; ++i) story_queue_add(q, alt(6, 1, 1));
  EXPECT_EQ(q.count, 72) << "a full queue stores nothing";
  EXPECT_EQ(q.ready, 72);

  TicketQueue r;
  story_queue_add(r, alt(5, 1, 0));
  r.out = 1;  // one drawn: present 0, count 1
  r.ready = 0;
  r.drawable = 0;
  story_queue_return(r, alt(7, 2, 3));
  EXPECT_EQ(r.tickets[0].opponent, 7);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.ready, 1);
  EXPECT_EQ(r.drawable, 0) << "a return waits for the next pass";
  // With ready at 72 the next free place would be past the last ticket, index 71, so the return
  // must not write.
  r.ready = 72;
  r.count = 72;
  story_queue_return(r, alt(8, 2, 3));
  EXPECT_EQ(r.count, 73) << "counted, not stored";
  r.ready = -5;
  story_queue_return(r, alt(8, 2, 3));  // a saved negative ready stores nothing
  story_queue_clear(r);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.tickets[0].opponent, -1);

  // Each role needs its own fields: an alternate a pool and an alternate number of 0 or more, a
  // primary a pool above 0, and a fixed opponent a tournament. Without an opponent, or with an
  // unknown role, a ticket is invalid.
  struct Case {
    OpponentTicket t;
    bool valid;
  } cases[] = {
      {{3, kRoleAlternate, 0, 0, -1}, true},
      {{3, kRoleAlternate, -1, 0, -1}, false},
      {{3, kRoleAlternate, 0, -1, -1}, false},
      {{3, kRolePrimary, 1, -1, -1}, true},
      {{3, kRolePrimary, 0, -1, -1}, false},
      {{3, kRoleFixed, -1, -1, 0}, true},
      {{3, kRoleFixed, 5, 5, -1}, false},
      {{-1, kRoleFixed, -1, -1, 0}, false},
      {{3, 3, 1, 1, 1}, false},
      {{3, -1, 1, 1, 1}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(story_ticket_valid(c.t), c.valid) << c.t.role << " " << c.t.pool;
}

// The limits are tightened one at a time on the same opponents. In the blank roster opponent i has
// level i here, so 10 to 20 are in range with both ends included.
TEST_F(Rumble, EligibilityByLevelBodyLegsWeightAndCamouflage) {
  tables.tournaments[3] = Tournament{};
  tables.tournaments[3].rule = 5;
  tables.tournaments[3].level_min = 10;
  tables.tournaments[3].level_max = 20;
  roster.bodies.assign(50, PartRow{});
  // Opponent 12 gets class 0 and opponent 13 class 1, so a rule for body class 1 refuses the first
  // and takes the second.
  for (int i = 0; i < 50; ++i) roster.bodies[i].class_id = i % 3;
  EXPECT_FALSE(story_opponent_eligible(tables, roster, -1, 3));
  EXPECT_FALSE(story_opponent_eligible(tables, roster, 9, 3));
  EXPECT_TRUE(story_opponent_eligible(tables, roster, 10, 3));
  EXPECT_TRUE(story_opponent_eligible(tables, roster, 20, 3));
  EXPECT_FALSE(story_opponent_eligible(tables, roster, 21, 3));
  tables.rules[5].body_class = 1;
  EXPECT_FALSE(story_opponent_eligible(tables, roster, 12, 3));
  EXPECT_TRUE(story_opponent_eligible(tables, roster, 13, 3));
  tables.rules[5].body_class = kAnyBodyClass;
  tables.rules[5].leg_classes[1] = 3;  // legs of kind 3 only; the builds have none (kind 8)
  EXPECT_FALSE(story_opponent_eligible(tables, roster, 13, 3));
  tables.rules[5].leg_classes[1] = -1;
  tables.rules[5].weight_min = 1.0f;
  EXPECT_FALSE(story_opponent_eligible(tables, roster, 13, 3)) << "the builds weigh 0";
  tables.rules[5].weight_min = -1.0f;
  tables.rules[5].weight_max = 0.0f;
  EXPECT_TRUE(story_opponent_eligible(tables, roster, 13, 3));
  roster.options.assign(2, PartRow{});
  // Only loadout 13 carries this option. With extra set to 1 the rule refuses builds with
  // camouflage frames, so 13 fails and its neighbour 14 still passes.
  roster.options[1].camo_frames = 4;
  roster.loadouts[13].option[0] = 1;
  tables.rules[5].extra = 1;
  EXPECT_FALSE(story_opponent_eligible(tables, roster, 13, 3));
  EXPECT_TRUE(story_opponent_eligible(tables, roster, 14, 3));
  // Tournaments outside 0..55, negative ones too, read tournament 0 (levels 0..99).
  for (int32_t t : {56, 200, -1}) EXPECT_TRUE(story_opponent_eligible(tables, roster, 21, t)) << t;
}

// Tournament 6 draws on pools 4 and 9, with fixed opponent 40 and reserve pool 11. Pool 4 has
// primary 10 and alternates 11 to 18; pool 9 has primary 20 and a single alternate, 21.
struct Entered : Rumble {
  void SetUp() override {
    Rumble::SetUp();
    Tournament& t = tables.tournaments[6];
    t.regular_quota = 2;
    t.max_opponents = 5;
    t.pools[0] = 4;
    t.pools[3] = 9;
    t.fixed_opponent = 40;
    t.reserve_pool = 11;
    tables.pools[4].primary = 10;
    for (int j = 0; j < 8; ++j) tables.pools[4].alternates[j] = 11 + j;
    tables.pools[9].primary = 20;
    tables.pools[9].alternates[0] = 21;
    tables.pools[11].alternates[2] = 30;
    tables.pools[11].alternates[5] = 1187;
    // This has to follow the table set-up, because the reset reads the tables to decide which
    // places are unbeaten and which hold nobody.
    story_reset(world->story, tables);
  }
};

// Entry sorts the opponents into three queues: 0 for fresh ones, 1 for beaten ones and 2 for the
// reserve. A pool's primary joins only when none of its alternates is left unbeaten, and the fixed
// opponent only when the pools are cleared.
TEST_F(Entered, EnterBuildsTheQueuesFromPoolsFixedAndReserve) {
  StoryProgress& s = world->story;
  s.pools[4][3] = 1;   // alternate 2 beaten
  s.pools[4][4] = -1;  // alternate 3 nobody
  s.pools[9][1] = 1;   // pool 9's only alternate beaten: its primary joins
  // A leftover player entry, to show that entering resets the roster: -2 marks an empty place.
  ctx().roster[2].player = 0;
  story_rumble_enter(*world, tables, roster, 0, 6);
  EXPECT_EQ(s.lineup[0], 6);
  // A reference, so the checks after the second entry see the rebuilt context.
  const RumbleContext& c = ctx();
  EXPECT_EQ(c.entrants, 6);
  EXPECT_EQ(c.regular_quota, 2);
  EXPECT_EQ(c.queues[0].count, 7) << "pool 4's six fresh alternates and pool 9's primary";
  EXPECT_EQ(c.queues[0].tickets[6].opponent, 20);
  EXPECT_EQ(c.queues[0].tickets[6].role, kRolePrimary);
  EXPECT_EQ(c.queues[1].count, 2);
  EXPECT_EQ(c.queues[1].tickets[0].opponent, 13);
  EXPECT_EQ(c.queues[1].tickets[1].opponent, 21);
  EXPECT_EQ(c.queues[2].count, 1) << "1187 is past the opponents";
  EXPECT_EQ(c.queues[2].tickets[0].pool, 11);
  EXPECT_EQ(c.queues[2].tickets[0].alternate, 2);
  // The flags follow the tournament's pool slots, not pool numbers: slot 0 is pool 4 and slot 3 is
  // pool 9.
  EXPECT_EQ(c.pool_queued[0], 0);
  EXPECT_EQ(c.pool_queued[3], 1);
  EXPECT_EQ(c.fixed_queued, 0) << "the pools are not cleared";
  EXPECT_EQ(c.roster[2].player, -2);
  EXPECT_EQ(c.roster[2].ticket.alternate, -1);

  // All cleared: an area-ranker bout queues its unbeaten fixed opponent at entry.
  for (int j = 0; j <= 8; ++j) s.pools[4][j] = 1;
  // Pool 9's alternate was already beaten, so beating the primary clears the pool.
  s.pools[9][0] = 1;
  tables.tournaments[6].rule = 22;
  story_rumble_enter(*world, tables, roster, 0, 6);
  EXPECT_EQ(c.fixed_queued, 1);
  EXPECT_EQ(c.queues[0].count, 1);
  EXPECT_EQ(c.queues[0].tickets[0].role, kRoleFixed);
  EXPECT_EQ(c.queues[0].tickets[0].tournament, 6);
  EXPECT_TRUE(story_pools_cleared(*world, tables, 0));

  // Entrants are the opponents plus one, with at most 5 opponents: a maximum of 7 gives 6 and a
  // maximum of 3 gives 4.
  for (int32_t max : {7, 3}) {
    tables.tournaments[6].max_opponents = max;
    story_rumble_enter(*world, tables, roster, 1, 6);
    EXPECT_EQ(ctx(1).entrants, max == 7 ? 6 : 4);
  }
}

TEST_F(Entered, Tournament48OnceWonLeavesTheContext) {
  world->story.tournament_won[48] = 1;
  // The 77 is a marker: if the entry rebuilt the context, the quota would be overwritten.
  ctx(2).regular_quota = 77;
  story_rumble_enter(*world, tables, roster, 2, 48);
  EXPECT_EQ(world->story.lineup[2], -1);
  EXPECT_EQ(ctx(2).regular_quota, 77);
  story_rumble_enter(*world, tables, roster, 2, -3);
  EXPECT_EQ(ctx(2).regular_quota, 77);
}

// A saved line-up outside 0..55 reads tournament 0's row but never a won
// entry past the 56 tournaments: no fixed opponent joins.
TEST_F(Entered, OutOfRangeTournamentNeverQueuesAFixedOpponent) {
  tables.tournaments[0].fixed_opponent = 40;
  tables.tournaments[0].rule = 22;
  // The reset in SetUp ran before row 0 had a fixed opponent, so the unbeaten state must be set by
  // hand. Row 0 would then queue opponent 40, and only the range check on the tournament number
  // prevents it.
  world->story.tournament_won[0] = 0;
  for (int32_t t : {56, 200}) {
    story_rumble_enter(*world, tables, roster, 0, t);
    EXPECT_EQ(world->story.lineup[0], t);
    EXPECT_EQ(ctx().fixed_queued, 0) << t;
    world->story.lineup[0] = t;
    story_rumble_queue_fixed(*world, tables, 0);
    EXPECT_EQ(ctx().fixed_queued, 0) << t;
    EXPECT_EQ(ctx().queues[0].count, 0) << t;
  }
  // The counter-check: with tournament 0 itself in the line-up the same row does queue its
  // opponent.
  world->story.lineup[0] = 0;
  story_rumble_queue_fixed(*world, tables, 0);
  EXPECT_EQ(ctx().fixed_queued, 1);
  EXPECT_EQ(ctx().queues[0].tickets[0].opponent, 40);
}

// Saved worlds replay the same way only if refused draws use the same number of random values each
// time, so the index is checked after each refusal. Every draw first discards one value; the
// second, r1, is taken when the regular quota is reached.
TEST_F(Rumble, DrawRefusalsStillAdvanceTheRandomIndex) {
  RumbleContext& c = ctx();
  OpponentTicket t;
  int32_t q = 9;
  c.entrants = 6;
  c.regular_quota = 2;
  world->random = 100;
  EXPECT_FALSE(story_rumble_draw_ticket(*world, 0, t, q));
  EXPECT_EQ(world->random, 101) << "empty queues under the quota: the discarded value only";
  EXPECT_EQ(t.opponent, -1);
  c.regular_quota = 0;
  EXPECT_FALSE(story_rumble_draw_ticket(*world, 0, t, q));
  EXPECT_EQ(world->random, 103) << "at the quota r1 is drawn too";

  c.regular_quota = 5;
  story_queue_add(c.queues[0], alt(5, 1, 0));
  // Now 4 + 2 = 6 tickets are out against 6 entrants, so the draw is refused before it looks at
  // the fresh ticket.
  c.queues[1].out = 4;
  c.queues[2].out = 2;
  EXPECT_FALSE(story_rumble_draw_ticket(*world, 0, t, q));
  EXPECT_EQ(world->random, 104) << "entrants all out";

  // Quota reached, r1 above 16383, no reserve: refused although fresh holds one.
  c.queues[2].out = 0;
  // Five out meets the quota of 5, while 7 entrants still leave room. From here r1 alone decides
  // between the reserve and the regular queues.
  c.queues[1].out = 5;
  c.entrants = 7;
  // An offset of 2 aims at r1, because the first value drawn is the discarded one.
  world->random = index_where(2, [](int32_t v) { return v > 16383; });
  EXPECT_FALSE(story_rumble_draw_ticket(*world, 0, t, q));
  EXPECT_EQ(c.queues[0].ready, 1);
  world->random = index_where(2, [](int32_t v) { return v <= 16383; });
  EXPECT_TRUE(story_rumble_draw_ticket(*world, 0, t, q));
  EXPECT_EQ(t.opponent, 5);
  // The queue number handed back counts from 1, so 1 means queues[0].
  EXPECT_EQ(q, 1);
  EXPECT_EQ(c.queues[0].ready, 0);
  EXPECT_EQ(c.queues[0].out, 1);
  EXPECT_EQ(c.queues[0].drawable, 0);
}

TEST_F(Rumble, InvalidTicketStaysAndOversizedSavedCountsAreRefused) {
  RumbleContext& c = ctx();
  c.entrants = 6;
  c.regular_quota = 6;
  // The add checks only the opponent number, so this ticket gets in; it is the draw that tests the
  // role and pool.
  story_queue_add(c.queues[0], OpponentTicket{7, kRolePrimary, 0, -1, -1});
  OpponentTicket t;
  int32_t q = 0;
  EXPECT_FALSE(story_rumble_draw_ticket(*world, 0, t, q));
  EXPECT_EQ(c.queues[0].ready, 1) << "a primary of pool 0 is not valid and stays";
  EXPECT_EQ(c.queues[0].out, 0);

  // A save's drawable of 100: an index of 72 or more refuses the draw.
  story_queue_clear(c.queues[0]);
  for (int i = 0; i < 72; ++i) story_queue_add(c.queues[0], alt(i + 1, 1, 0));
  c.queues[0].drawable = 100;
  // The table value picks the ticket in proportion to drawable. One of 32000 or more is near the
  // top of the range, so with 100 claimed it points past index 71.
  world->random = index_where(2, [](int32_t v) { return v >= 32000; });
  TicketQueue before = c.queues[0];
  EXPECT_FALSE(story_rumble_draw_ticket(*world, 0, t, q));
  EXPECT_EQ(std::memcmp(&before, &c.queues[0], sizeof before), 0);
  // And huge or negative counts never index outside the tickets.
  for (int32_t v : {INT32_MIN, -1, 73, INT32_MAX}) {
    c.queues[0].drawable = v;
    c.queues[0].ready = v;
    c.queues[0].count = v;
    // Cleared on each pass so that the entrant limit doesn't refuse the draw before the bad counts
    // are used.
    c.queues[0].out = 0;
    story_rumble_draw_ticket(*world, 0, t, q);
    story_queue_add(c.queues[0], alt(3, 1, 0));
    story_queue_return(c.queues[0], alt(3, 1, 0));
  }
}

// Follows tickets through a whole round: enter, draw, fill the roster, mark beaten, return. The
// order matters, since the return reads the pool states to decide whether a primary has become
// due.
TEST_F(Entered, ReturnsMoveBeatenTicketsAndQueueThePrimary) {
  StoryProgress& s = world->story;
  for (int j = 2; j <= 8; ++j) s.pools[4][j] = -1;  // pool 4: only alternate 0 (opponent 11)
  s.pools[9][0] = s.pools[9][1] = -1;               // pool 9: nobody
  story_rumble_enter(*world, tables, roster, 0, 6);
  RumbleContext& c = ctx();
  ASSERT_EQ(c.queues[0].count, 1);
  OpponentTicket t;
  int32_t q = 0;
  world->random = 0;
  ASSERT_TRUE(story_rumble_draw_ticket(*world, 0, t, q));
  story_rumble_fill_roster(*world, roster, 0, 1, t, q);
  EXPECT_EQ(c.roster[1].ticket.opponent, 11);

  // Beaten: the ticket moves to the beaten queue, and with pool 4's last
  // alternate beaten its primary joins the fresh queue (once).
  story_mark_beaten(s, story_ticket_place(t));
  story_rumble_return_ticket(*world, tables, roster, 0, c.roster[1], true, false);
  EXPECT_EQ(c.queues[0].out, 0);
  EXPECT_EQ(c.queues[0].count, 1);
  EXPECT_EQ(c.queues[0].tickets[0].opponent, 10);
  EXPECT_EQ(c.queues[0].drawable, 0) << "waits for the next refill";
  EXPECT_EQ(c.pool_queued[0], 1);
  EXPECT_EQ(c.queues[1].count, 1);
  EXPECT_EQ(c.queues[1].ready, 1);
  EXPECT_EQ(c.queues[1].tickets[0].opponent, 11);
  // An empty entry has no ticket to give back, but the return still looks for primaries that are
  // due; pool_queued stops 10 from joining twice.
  story_rumble_return_ticket(*world, tables, roster, 0, RosterEntry{}, false, false);
  EXPECT_EQ(c.queues[0].count, 1) << "the primary joins only once";

  // Unbeaten: back at the end of the present tickets, outside this pass.
  TicketQueue& beaten = c.queues[1];
  // The returned 11 left drawable at 0, and this add raises it to 1. As drawable counts from the
  // front, it covers 11 at index 0 and not the new 12.
  story_queue_add(beaten, alt(12, 4, 1));  // [11, 12], only 11 drawable this pass
  ASSERT_EQ(beaten.drawable, 1);
  // A quota of 0 is reached at once, so r1 is drawn, and the low value chosen below sends the draw
  // to the regular queues.
  c.regular_quota = 0;
  story_queue_clear(c.queues[0]);  // leave only the beaten queue drawable
  world->random = index_where(2, [](int32_t v) { return v <= 16383; });
  ASSERT_TRUE(story_rumble_draw_ticket(*world, 0, t, q));
  EXPECT_EQ(q, 2);
  EXPECT_EQ(t.opponent, 11);
  RosterEntry e;
  e.ticket = t;
  e.queue = q;
  story_rumble_return_ticket(*world, tables, roster, 0, e, false, false);
  EXPECT_EQ(beaten.ready, 2);
  EXPECT_EQ(beaten.out, 0);
  // Drawing 11 closed the gap and moved 12 to the front, so the returned 11 goes behind it.
  EXPECT_EQ(beaten.tickets[0].opponent, 12);
  EXPECT_EQ(beaten.tickets[1].opponent, 11);
  EXPECT_EQ(beaten.drawable, 0) << "11 waits for the refill";
}

// Opponent 30 has level 30, tune 30 and pilot base 1030 in the blank roster, which makes each
// copied field easy to trace.
TEST_F(Rumble, FillRaisesLevelsInThePostGameAndCapsAt99) {
  OpponentTicket t = alt(30, 1, 0);
  story_rumble_fill_roster(*world, roster, 0, 3, t, 2);
  const RosterEntry& e = ctx().roster[3];
  EXPECT_EQ(e.level, 30);
  EXPECT_EQ(e.player, -1);
  EXPECT_EQ(e.queue, 2);
  EXPECT_EQ(e.build.body.tune, 30);
  EXPECT_STREQ(e.name, "loadout 30");
  EXPECT_EQ(e.pilot.base, 1030);
  RosterCurve curve{1030.0f, 5000.0f, 20000.0f, 50, 1, true};
  // At level 30 the curve amount is multiplied by 30 / 64 + 1 = 1.46875 and cut to a whole number.
  EXPECT_EQ(e.value, static_cast<int32_t>(static_cast<float>(story_curve_amount(curve, 30)) * (30 * 0.015625f + 1.0f)));
  int32_t base_value = e.value;

  world->story.beaten = 1;
  for (int32_t cycles : {0, 50, 70000}) {
    world->story.cycles = cycles;  // taken as 16 bits: 70000 is 4464
    story_rumble_fill_roster(*world, roster, 0, 3, t, 2);
    // The cycles are added to the level: 30 + 50 = 80, and 30 + 4464 is capped at 99, which the
    // formula writes as 80 + 19.
    EXPECT_EQ(e.level, cycles == 0 ? 30 : 80 + (cycles > 50) * 19) << cycles;
    EXPECT_EQ(e.build.body.tune, e.level) << cycles;
    EXPECT_EQ(e.value, base_value) << "the value keeps the unraised level's";
  }
  roster.loadout_names.resize(3);
  story_rumble_fill_roster(*world, roster, 0, 3, t, 2);
  EXPECT_STREQ(e.name, "loadout 0") << "without a name row, row 0's name";
  story_rumble_fill_roster(*world, roster, 0, 4, OpponentTicket{5, kRolePrimary, 0, -1, -1}, 1);
  EXPECT_EQ(ctx().roster[4].player, -2) << "an invalid ticket fills nothing";
}

// Two copies of one world must build the same contexts and end on the same random index, so the
// line-up depends on nothing outside the world and the tables.
TEST_F(Entered, LineupIsOneFunctionOfTheRandomIndex) {
  tables.days[3].tournament[0] = 6;
  tables.days[3].tournament[1] = -1;
  tables.days[3].tournament[2] = 6;
  for (int j = 0; j < 8; ++j) tables.pools[11].alternates[j] = 30 + j;
  // The reserve pool has just been given new alternates, so the states must be derived again
  // before one is marked beaten.
  story_reset(world->story, tables);
  world->story.pools[4][5] = 1;
  // The 55 and 66 are markers in the contexts that the build must leave alone.
  world->rumble[1].regular_quota = 55;
  world->rumble[3].regular_quota = 66;
  world->random = 700;
  auto copy = std::make_unique<World>(*world);
  story_build_lineup(*world, tables, roster, 3);
  story_build_lineup(*copy, tables, roster, 3);
  uint64_t h1 = kWorldHashBasis, h2 = kWorldHashBasis;
  for (const RumbleContext& c : world->rumble) world_hash_rumble(h1, c);
  for (const RumbleContext& c : copy->rumble) world_hash_rumble(h2, c);
  EXPECT_EQ(h1, h2);
  EXPECT_EQ(world->random, copy->random);
  EXPECT_NE(world->random, 700);
  EXPECT_EQ(world->story.lineup[1], -1);
  EXPECT_EQ(world->rumble[1].regular_quota, 55) << "a slot without a tournament keeps its context";
  EXPECT_EQ(world->rumble[3].regular_quota, 66) << "context 3 is never touched";
  // Six entrants mean the player at entry 0 and five opponents, each marked -1.
  for (int s = 1; s <= 5; ++s) EXPECT_EQ(world->rumble[0].roster[s].player, -1) << s;

  auto other = std::make_unique<World>(*copy);
  other->random = 1500;
  // With the contexts equal at the start, a different hash can only come from the different random
  // index.
  for (int k = 0; k < 4; ++k) other->rumble[k] = world->rumble[k];
  story_build_lineup(*other, tables, roster, 3);
  uint64_t h3 = kWorldHashBasis;
  for (const RumbleContext& c : other->rumble) world_hash_rumble(h3, c);
  EXPECT_NE(h3, h1) << "another start index, another line-up";
}

// The default line-up puts tournament 0 in all four slots, with the player at entry 0. Its
// opponents hold no tickets: entry 5 has level 5 but opponent -1, so there is nothing to return to
// a queue.
TEST_F(Rumble, DefaultLineupAndDevEntry) {
  story_default_lineup(*world, tables, roster);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(world->story.lineup[k], 0);
    EXPECT_EQ(ctx(k).roster[0].player, 0);
    EXPECT_EQ(ctx(k).roster[5].player, -1);
    EXPECT_EQ(ctx(k).roster[5].level, 5);
    EXPECT_EQ(ctx(k).roster[5].ticket.opponent, -1);
  }
  // Area 5 is slot 2, so the dev entry must write to context 2.
  world->story.area_selected = 5;
  world->battle_state.result.prize = 9;
  ::setenv("KESTRELGRIND_DEV_ENTRY", "12", 1);
  story_dev_entry(*world, roster);
  ::unsetenv("KESTRELGRIND_DEV_ENTRY");
  const RosterEntry& e = ctx(2).roster[0];
  EXPECT_EQ(e.build.body.id, 12);
  // The variable picks only the loadout, 12; the pilot is number 0, whose base is 1000.
  EXPECT_EQ(e.pilot.base, 1000);
  EXPECT_EQ(e.player, 0);
  EXPECT_EQ(e.ticket.opponent, -1);
  EXPECT_EQ(world->battle_state.result.prize, 0);
}

}  // namespace

// The battle-state step on the fixture builder's fight: the letterbox, the
// shown fighter of test fights, and an opponent's retirement and
// replacement through the story's ticket queues over the sample tables.
#include "src/world/setup/battle_state_step.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/story/story_rumble.h"
#include "src/world/random_table_internal.h"
#include "src/world/world.h"
#include "tests/fixtures/fight_record_fixture.h"
#include "tests/fixtures/rand_table_fixture.h"
#include "tests/fixtures/start_tables.h"

namespace battle_state_step_test {

constexpr Fixed kOne = 0x10000;

TEST(BattleStateStep, Letterbox) {
  struct Case {
    int32_t state, phase;
    Fixed from;
    int steps;
    int32_t state_after;
    Fixed pos_after;
  } cases[] = {
      {2, 0, 0, 29, 2, 29 * kOne},       {2, 0, 0, 30, 1, 30 * kOne},  // switches on the step from 29.0
      {2, 0, 0, 31, 1, 30 * kOne},       {3, 0, 30 * kOne, 29, 3, kOne},
      {3, 0, 30 * kOne, 30, 0, 0},       {1, 0, 5, 1, 1, 30 * kOne},
      {0, 0, 9 * kOne, 1, 0, 0},         {7, 0, 40 * kOne, 1, 7, 30 * kOne},  // unknown states are clamped
      {2, 2, 4 * kOne, 30, 2, 4 * kOne}, {3, 2, 4 * kOne, 30, 3, 4 * kOne},   // frozen in a replay
  };
  for (const Case& c : cases) {
    auto w = fixtures::fight_start_world(fixtures::FightFixtureOptions{});
    w->battle_phase = c.phase;
    BattleState& bs = w->battle_state;
    bs.letterbox = c.state;
    bs.letterbox_pos = c.from;
    for (int i = 0; i < c.steps; ++i) world_battle_state_step(*w);
    EXPECT_EQ(bs.letterbox, c.state_after) << c.state << " " << c.steps;
    EXPECT_EQ(bs.letterbox_pos, c.pos_after) << c.state << " " << c.steps;
  }
  auto w = fixtures::fight_start_world(fixtures::FightFixtureOptions{});
  w->battle_state.live = 0;
  w->battle_state.letterbox = 2;
  w->battle_state.event_count = 5;
  world_battle_state_step(*w);
  EXPECT_EQ(w->battle_state.event_count, 0);  // cleared even when not live
  EXPECT_EQ(w->battle_state.letterbox_pos, 0);
  EXPECT_EQ(w->battle_state.steps, 0);
}

TEST(BattleStateStep, ShownFighterIsAlwaysOneThatCanBeWatched) {
  int32_t kept[kRandomTableSize];
  std::copy(g_sim_random_table, g_sim_random_table + kRandomTableSize, kept);
  for (int i = 0; i < kRandomTableSize; ++i) g_sim_random_table[i] = fixtures::rand_table_value(i);
  auto w = fixtures::fight_start_world(fixtures::FightFixtureOptions{});
  w->battle_phase = 1;
  for (int k = 2; k < 6; ++k) {
    w->fighters[k].active = 1;
    w->fighters[k].slot = k;
    w->fighters[k].combat.durability = 5;
  }
  w->battle_state.slots[2].parked = 1;
  w->fighters[3].active = 0;
  w->fighters[4].combat.durability = 0;
  BattleState& bs = w->battle_state;
  int changes = 0, gone_at = -1;
  for (int i = 0; i < 20000; ++i) {
    const int32_t before = bs.shown_fighter;
    if (i == 5000) {  // an even step: the gone fighter's place is drawn for from now on
      w->fighters[before].active = 0;
      gone_at = before;
    }
    world_battle_state_step(*w);
    if (gone_at >= 0 && bs.shown_fighter == gone_at) {
      EXPECT_EQ(bs.shown_steps, 600);  // a new choice next time
      EXPECT_LT(i, 5040);
    } else if (gone_at >= 0) {
      w->fighters[gone_at].active = 1;
      gone_at = -1;
    }
    changes += bs.shown_fighter != before;
    ++w->step;
    EXPECT_TRUE(bs.shown_fighter != 2 && bs.shown_fighter != 3 && bs.shown_fighter != 4) << i;
  }
  EXPECT_EQ(bs.shown_valid, 1);
  EXPECT_GE(changes, 30);  // a new choice every ten seconds
  w->battle_phase = 0;
  const int32_t shown = bs.shown_fighter;
  w->fighters[shown].active = 0;
  for (int i = 0; i < 4; ++i) world_battle_state_step(*w);
  EXPECT_EQ(bs.shown_fighter, shown);  // story fights show no one
  std::copy(kept, kept + kRandomTableSize, g_sim_random_table);
}

// The player and one computer opponent in context 0, a reserve ticket to
// draw; the opponent holds a fresh ticket.
struct RefillFight {
  RosterTables roster = fixtures::sample_roster_tables();
  StoryTables tables = fixtures::sample_story_tables();
  std::unique_ptr<World> w = fixtures::fight_start_world(fixtures::FightFixtureOptions{});
  RumbleContext& R = w->rumble[0];
  RefillFight() {
    w->story_tables = &tables;
    w->roster_tables = &roster;
    R.entrants = 2;
    R.roster[0].player = 0;
    R.roster[1].player = -1;
    R.roster[1].ticket = {3, 1, 1, -1, -1};
    R.roster[1].queue = kQueueFresh;
    R.queues[0].count = R.queues[0].out = 1;
    story_queue_add(R.queues[2], OpponentTicket{8, 0, 1, 2, -1});
  }
  void step(int n) {
    for (int i = 0; i < n; ++i) {
      world_battle_state_step(*w);
      ++w->step;
    }
  }
};

TEST(BattleStateStep, DestroyedOpponentRetiresAndIsReplaced) {
  RefillFight f;
  World& w = *f.w;
  BattleState& bs = w.battle_state;
  Fighter& o = w.fighters[1];
  o.combat.durability = 0;
  o.gone_steps = 241;
  bs.slots[1].downed_by_player = 1;
  f.step(1);
  EXPECT_EQ(o.active, 1);
  o.gone_steps = 242;
  f.step(1);
  EXPECT_EQ(o.active, 0);
  EXPECT_EQ(bs.slots[1].parked, 1);
  EXPECT_EQ(bs.slots[1].retire_steps, 5);
  f.step(4);
  EXPECT_EQ(f.R.roster[1].player, -1);
  f.step(1);  // six steps after retiring the place is empty and the ticket is back, beaten
  EXPECT_EQ(f.R.roster[1].player, -2);
  EXPECT_EQ(f.R.queues[1].count, 1);
  EXPECT_EQ(f.R.queues[1].tickets[0].opponent, 3);
  EXPECT_EQ(bs.pending_entrant, -1);

  f.step(1);  // the next step draws a replacement into the place
  EXPECT_EQ(bs.pending_entrant, 1);
  EXPECT_EQ(f.R.roster[1].player, -1);
  EXPECT_NE(f.R.roster[1].ticket.opponent, -1);
  EXPECT_EQ(bs.refill_wait, 299 * kOne);
  f.step(299);
  EXPECT_EQ(o.active, 0);
  f.step(1);  // placed 300 steps after the draw, walking in
  EXPECT_EQ(bs.pending_entrant, -1);
  EXPECT_EQ(o.active, 1);
  EXPECT_EQ(bs.slots[1].scene, 1);
  EXPECT_EQ(bs.steps, 1 + 1 + 4 + 1 + 1 + 299 + 1);
}

TEST(BattleStateStep, NoRefillWithoutATicketOrWhileAFightIsHeld) {
  RefillFight f;
  World& w = *f.w;
  BattleState& bs = w.battle_state;
  f.R.roster[1].player = -2;
  f.R.queues[2] = TicketQueue{};  // nothing left to draw
  f.R.queues[0] = TicketQueue{};
  f.step(500);
  EXPECT_EQ(bs.refill_wait, 299 * kOne);  // set to 300 every step, then counted once
  EXPECT_EQ(bs.pending_entrant, -1);

  // A seated fighter in a scene holds replacements and retirements.
  RefillFight g;
  g.w->battle_state.slots[0].scene = 7;
  g.w->fighters[1].gone_steps = 300;
  g.step(10);
  EXPECT_EQ(g.w->fighters[1].active, 1);
  g.w->battle_state.slots[0].scene = 0;
  g.w->battle_state.mode = 2;  // and so does a fight that has ended
  g.step(10);
  EXPECT_EQ(g.w->fighters[1].active, 1);
  g.w->battle_state.mode = 3;  // but not an endless one
  g.step(1);
  EXPECT_EQ(g.w->fighters[1].active, 0);
}

}  // namespace battle_state_step_test

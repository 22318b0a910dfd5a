#include "src/world/ai/ai_states.h"

#include <gtest/gtest.h>

#include "src/world/ai/ai_driver.h"
#include "src/world/ai/ai_helpers.h"
#include "tests/world/ai/ai_fight.h"

using ai_test::Fight;

// Expected values come from ai_states_model.py (run it to re-derive them).

namespace ai_states_test {

constexpr Fixed kOne = 0x10000;

// A reset fighter put into step `step` with room to settle (no transition
// picks) and a target it can see when `seen`.
struct States : Fight {
  explicit States(uint8_t step, int32_t level = 0) {
    sim_ai_reset(*w, 0, level, 0);
    ai().step = step;
    ai().settle_timer = 100;
  }
  void give_target(bool occluded = false) { Fight::give_target(0, 1, occluded); }
  // Runs the machine once; returns the number of draws it made.
  int32_t run() {
    const int32_t before = w->random;
    AiContext c = ctx();
    sim_ai_run_states(c);
    return (w->random - before + kRandomTableSize) % kRandomTableSize;
  }
};

TEST(AiStandFire, ModeFromOneDrawAndTimers) {
  const struct { int32_t r, mode; } cases[] = {{0, 0}, {10922, 0}, {10923, 1}, {21845, 2}, {21846, 2}, {32767, 0}};
  for (const auto& k : cases) {
    States t(0);
    t.next_value(k.r);
    EXPECT_EQ(t.run(), 1) << k.r;
    EXPECT_EQ(t.ai().mode, k.mode) << k.r;
    EXPECT_EQ(t.ai().step, 1);
    EXPECT_EQ(t.ai().timer, 60);
    EXPECT_EQ(t.ai().settle_timer, 60);
    EXPECT_EQ(t.ai().sub_timer, 60);
    EXPECT_TRUE(t.f().flags & 0x4000);
  }
  // Without a target the update counts sub_timer down and redraws the mode
  // once it falls below 0.
  States t(1);
  t.ai().sub_timer = 1;
  t.ai().timer = 10;
  EXPECT_EQ(t.run(), 0);
  EXPECT_EQ(t.ai().sub_timer, 0);
  EXPECT_EQ(t.ai().timer, 9);
  t.next_value(10923);
  EXPECT_EQ(t.run(), 1);
  EXPECT_EQ(t.ai().sub_timer, -1);
  EXPECT_EQ(t.ai().mode, 1);
  EXPECT_EQ(t.ai().step, 1);
}

TEST(AiRouteState, EntryThenUpdateDecrementsOnlyWithoutATransition) {
  States t(2);
  t.f().flags = 0;
  EXPECT_EQ(t.run(), 0);
  EXPECT_EQ(t.ai().step, 3);
  EXPECT_EQ(static_cast<uint16_t>(t.ai().timer), 0xA7A4);  // fighter 0's route timer
  EXPECT_TRUE(t.f().flags & 0x4000);

  t.ai().timer = 5;
  t.run();
  EXPECT_EQ(t.ai().timer, 4);
  // A transition (everything 0: stay in route) restarts the state and skips
  // the decrement.
  t.ai().settle_timer = -1;
  t.ai().timer = -3;
  t.ai().state = 1;
  t.run();
  EXPECT_EQ(t.ai().step, 2);
  EXPECT_EQ(t.ai().settle_timer, 120);
  EXPECT_EQ(t.ai().timer, (2000 + 128) >> 1);
}

TEST(AiPauses, EntryContinuesIntoTheUpdateAndCountsOnce) {
  for (uint8_t entry : {4, 10}) {
    SCOPED_TRACE(entry);
    States t(entry);
    t.ai().timer = 20;
    t.ai().move_y = t.ai().turn = t.ai().look_y = t.ai().strafe = kOne;
    t.ai().mode = 7;
    t.next_value(1234);
    EXPECT_EQ(t.run(), entry == 4 ? 1 : 0);  // pause2 stores one draw
    if (entry == 4) {
      EXPECT_EQ(t.ai().pause_draw, 1234);
    } else {
      EXPECT_EQ(t.ai().mode, 0);
    }
    EXPECT_EQ(t.ai().step, entry + 1);
    EXPECT_EQ(t.ai().timer, 19);
    EXPECT_EQ(t.ai().move_y | t.ai().turn | t.ai().look_y | t.ai().strafe, 0);
    t.run();
    EXPECT_EQ(t.ai().timer, 18);
  }
}

TEST(AiCombat, ModeByThinkCountAndBehaviourSix) {
  // Without a behaviour-6 weapon a count ending in 4 gives mode 3 and no
  // chance is drawn.
  const int32_t modes[10] = {0, 1, 2, 3, 3, 0, 1, 2, 3, 3};
  for (int32_t n = 0; n < 10; ++n) {
    States t(6);
    t.ai().think_count = n;
    t.give_target();
    EXPECT_EQ(t.run(), 0) << n;
    EXPECT_EQ(t.ai().mode, modes[n]) << n;
    EXPECT_EQ(t.ai().step, 7);
    EXPECT_EQ(t.ai().sub_timer, 89);  // combat_upd ran in the same think
  }
  // With one, the chance (220, 255) is drawn and its success means mode 4.
  for (int32_t v : {28398, 28399}) {
    States t(6, -200);  // no aim rolls draw at this level
    AiWeapon& e = t.ai().weapons[0];
    e.active = 1;
    e.behavior = 6;
    t.ai().think_count = 1;
    t.give_target();
    t.next_value(v);
    EXPECT_EQ(t.run(), 1);
    EXPECT_EQ(t.ai().mode, v == 28398 ? 4 : 1) << v;
  }
}

TEST(AiCombat, UpdateTimersModesAndLostTarget) {
  States t(7);
  t.give_target();
  t.ai().mode = 4;
  t.ai().sub_timer = 0;  // already run out: react and restart at 90
  t.ai().flat_dist = 0xC0001;
  t.ai().timer = 10;
  t.run();
  EXPECT_EQ(t.ai().sub_timer, 89);
  EXPECT_EQ(t.ai().move_y, kOne);
  EXPECT_EQ(t.ai().timer, 9);
  t.ai().flat_dist = 0xC0000;
  t.run();
  EXPECT_EQ(t.ai().move_y, 0);
  EXPECT_EQ(t.ai().sub_timer, 88);
  // Mode 3 walks the route and counts down only while above 0.
  t.ai().mode = 3;
  t.ai().sub_timer = -5;
  t.run();
  EXPECT_EQ(t.ai().sub_timer, 89);
  // Blocked holds jump; free releases the press.
  t.ai().mode = 0;
  t.ai().blocked = 1;
  t.f().flags = 0;
  t.run();
  EXPECT_EQ(t.f().flags & 6u, 6u);
  t.ai().blocked = 0;
  t.run();
  EXPECT_EQ(t.f().flags & 6u, 2u);
  // The target gone: lost_target next think, nothing drawn now. A stored
  // target outside 0..5 counts as none.
  t.ai().target = 9;
  EXPECT_EQ(t.run(), 0);
  EXPECT_EQ(t.ai().step, 8);
  EXPECT_EQ(t.ai().state, 1);  // the state stays
}

TEST(AiLostTarget, SearchMoveOneDrawsThreeTimesInOrder) {
  States t(8);
  t.data->ai.search_move_weights = {0, 10};
  t.ai().think_count = 3;
  t.f().flags = 0;
  t.next_value(3277, 0);  // below(10) = 1: move 1
  t.next_value(101, 1);   // odd: turn left
  t.next_value(200, 2);   // even: move back
  EXPECT_EQ(t.run(), 3);
  const AiState& ai = t.ai();
  EXPECT_EQ(ai.search_move, 1);
  EXPECT_EQ(ai.turn, -kOne);
  EXPECT_EQ(ai.move_y, -kOne);
  EXPECT_EQ(ai.strafe, kOne);
  EXPECT_EQ(t.f().flags & 6u, 6u);
  EXPECT_EQ(ai.settle_timer, 60);
  EXPECT_EQ(ai.timer, 59);  // search_upd ran in the same think
  EXPECT_EQ(ai.step, 9);
}

TEST(AiLostTarget, OtherMoves) {
  struct Case {
    std::vector<int32_t> weights;
    int32_t pick_value, move, draws;
    uint32_t think_count, flags;
  };
  const Case cases[] = {
      {{10}, 0, 0, 2, 0, 0},                     // walk the route ahead
      {{0, 0, 10}, 32767, 2, 2, 1, 0x20},        // odd count: dodge left
      {{0, 0, 10}, 32767, 2, 2, 2, 0x10},        // even count: dodge right
      {{0, 0, 0, 10}, 32767, 3, 2, 0, 0},        // stand and look
      {{0, 0, 0, 0, 0, 10}, 32767, 4, 2, 0, 0},  // any later move reads 4
      {{}, 32767, 0, 2, 0, 0},                   // empty list: still one pick draw
  };
  for (const Case& k : cases) {
    States t(8);
    t.data->ai.search_move_weights = k.weights;
    t.ai().think_count = static_cast<int32_t>(k.think_count);
    t.ai().timer = 500;
    t.ai().settle_timer = 500;
    t.f().flags = 0x30;
    t.next_value(k.pick_value);
    EXPECT_EQ(t.run(), k.draws) << k.move;
    EXPECT_EQ(t.ai().search_move, k.move);
    EXPECT_EQ(t.f().flags & 0x30u, k.move == 2 ? k.flags : 0x30u) << k.move;
    // Moves 0..3 restart both timers; move 4 keeps them.
    EXPECT_EQ(t.ai().timer, k.move <= 3 ? 59 : 499) << k.move;
    EXPECT_EQ(t.ai().settle_timer, k.move <= 3 ? 60 : 500);
  }
}

TEST(AiSearch, SeenAgainReturnsToCombatAndTheAimSweeps) {
  States t(9);
  t.give_target(true);  // occluded: keep searching
  t.ai().strafe = -kOne;
  t.f().camera.aim_pitch = static_cast<Angle>(-0x20000000);  // 45 degrees up: p = 51472
  t.run();
  EXPECT_EQ(t.ai().step, 9);
  EXPECT_EQ(t.ai().strafe, kOne);
  t.f().camera.aim_pitch = 0x20000000;  // p = -51472
  t.run();
  EXPECT_EQ(t.ai().strafe, -kOne);
  t.w->huds[0].sight[1].occluded = 0;
  t.ai().timer = 7;
  t.run();
  EXPECT_EQ(t.ai().step, 7);
  EXPECT_EQ(t.ai().timer, 7);  // stops before the tail
}

TEST(AiBackOff, LevelDecidesTheWay) {
  for (int32_t level : {0, 1}) {
    States t(12, level);
    t.give_target();
    t.f().state = 4;  // in the air the reaction presses nothing at these levels
    t.f().flags = 7;
    t.ai().turn = t.ai().strafe = t.ai().look_y = kOne;
    t.run();
    EXPECT_EQ(t.ai().step, 13);
    EXPECT_EQ(t.f().flags & 7u, 0u);
    EXPECT_EQ(t.ai().move_y, level <= 0 ? kOne : -kOne) << level;
    EXPECT_EQ(t.ai().look_y, 0);
  }
}

TEST(AiWander, NoTransitionOfItsOwn) {
  States t(14);
  t.run();
  EXPECT_EQ(t.ai().step, 15);
  t.ai().settle_timer = -1;
  t.ai().timer = -1;
  t.ai().state = 6;
  const int16_t timer = t.ai().timer;
  EXPECT_EQ(t.run(), 0);
  EXPECT_EQ(t.ai().step, 15);
  EXPECT_EQ(t.ai().timer, timer);
}

TEST(AiStates, StepsPastTheTableDoNothing) {
  States t(31);
  const AiState before = t.ai();
  t.f().flags = 0;
  EXPECT_EQ(t.run(), 0);
  EXPECT_EQ(std::memcmp(&before, &t.ai(), sizeof(AiState)), 0);
  EXPECT_EQ(t.f().flags, 0u);
}

TEST(AiStates, AStoredStateOutsideTheTableRestartsAsRoute) {
  States t(1);
  t.ai().state = 40;
  t.ai().settle_timer = -1;
  t.ai().timer = 0;  // the tail takes it below 0: condition 0, thresholds 0
  t.run();
  EXPECT_EQ(t.ai().state, 1);
  EXPECT_EQ(t.ai().step, 2);
  EXPECT_EQ(t.ai().settle_timer, 120);
}

}  // namespace ai_states_test

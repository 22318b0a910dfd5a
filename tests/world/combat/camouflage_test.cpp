// Camouflage: the device's timeline worked out by hand from its timers, the
// automatic device, breaks and cues.
#include "src/world/combat/camouflage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "src/world/fighter.h"
#include "src/world/machine/fighter_setup.h"
#include "src/world/world.h"

namespace camouflage_test {

constexpr Fixed k1 = kFixedOne;

// Owns its World and sets fighter 0 up with seat 0 and durability 10, since fighter_camo_cues
// raises nothing for seat -1 or durability 0. The device starts in state 0, or in state 11 when
// the capacity is 0.
struct Device {
  std::unique_ptr<World> w = std::make_unique<World>();
  Fighter& f() { return w->fighters[0]; }
  explicit Device(int32_t capacity = 300, int32_t recharge = 600) {
    f().slot = 0;
    f().seat = 0;
    f().combat.durability = 10;
    fighter_camo_reset(f(), capacity, recharge);
  }
  // Steps the device, pressing on the listed steps; returns (step, state) at
  // each change.
  std::vector<std::pair<int, int32_t>> run(int n, std::vector<int> presses = {}) {
    std::vector<std::pair<int, int32_t>> changes;
    for (int i = 0; i < n; ++i) {
      // Flags are overwritten on each step, so a press lasts exactly one step. Step numbers
      // restart at 0 with each call, while the device carries on from the state the last call
      // left.
      f().flags = std::find(presses.begin(), presses.end(), i) != presses.end() ? 8u : 0u;
      const int32_t before = f().camo.camo_state;
      fighter_camo_step(*w, f());
      if (f().camo.camo_state != before) changes.emplace_back(i, f().camo.camo_state);
    }
    return changes;
  }
};

using Changes = std::vector<std::pair<int, int32_t>>;

TEST(Camouflage, ManualDeviceRunsOutAndRechargesForTheTimeUsed) {
  Device d;
  std::vector<int> quarter;
  Changes changes;
  // Stepped by hand instead of through run(), because chatter_events must be cleared before each
  // step and read after it; quarter then holds just the steps that raise bit 16.
  for (int i = 0; i < 900; ++i) {
    d.f().flags = i == 0 ? 8u : 0u;
    d.f().chatter_events = 0;
    const int32_t before = d.f().camo.camo_state;
    fighter_camo_step(*d.w, d.f());
    if (d.f().camo.camo_state != before) changes.emplace_back(i, d.f().camo.camo_state);
    if (d.f().chatter_events & (uint64_t{1} << 16)) quarter.push_back(i);
    if (i == 0) {
      EXPECT_TRUE(d.f().chatter_events & (uint64_t{1} << 34));
    }
    if (i == 298) {
      EXPECT_EQ(d.f().camo.camo_recharge, 598 * k1);  // 600 * (300 - 1) / 300
    }
  }
  // The recharge set at step 298 keeps counting through states 9 and 10, so state 0 returns at 298
  // + 598 = 896.
  EXPECT_EQ(changes, (Changes{{0, 1}, {1, 2}, {59, 3}, {79, 4}, {238, 5}, {239, 6}, {298, 9}, {318, 10}, {896, 0}}));
  // Steps 0 to 224 have used 225 of the 300.
  EXPECT_EQ(quarter, std::vector<int>{224});  // 75 steps left of 300
}

TEST(Camouflage, SwitchedOffAtOnceRechargesForWhatFadingUsed) {
  Device d;
  // Switched off in the request stage, the fade's timer already runs in that
  // step: the fade ends at step 139, with 140 of the 300 used.
  const Changes changes = d.run(140, {0, 80});
  EXPECT_EQ(changes, (Changes{{0, 1}, {1, 2}, {59, 3}, {79, 4}, {80, 5}, {81, 6}, {139, 9}}));
  EXPECT_EQ(d.f().camo.camo_recharge, 280 * k1);  // 600 * 140 / 300
  // The 160 steps never used are dropped, not kept for the next activation.
  EXPECT_EQ(d.f().camo.camo_left, 0);
}

TEST(Camouflage, AutomaticDeviceKeepsItselfOnAndWaitsOutOfScenes) {
  Device d;
  d.f().camo.camo_auto = 1;
  d.w->battle_state.slots[0].scene = 3;  // walking in: no switch
  EXPECT_TRUE(d.run(5).empty());
  d.w->battle_state.slots[0].scene = 0;
  // No press is given: the device switches itself on at step 0 and, with steps 0 to 79 run, has
  // just reached state 4.
  const Changes on = d.run(80);
  EXPECT_EQ(on.front(), (std::pair<int, int32_t>{0, 1}));
  EXPECT_EQ(d.f().camo.camo_state, 4);
  d.run(1, {0});  // the button only renews the delay
  EXPECT_EQ(d.f().camo.camo_state, 4);
  EXPECT_EQ(d.f().camo.camo_delay, 120 * k1);
  // Back at ready the delay is waited out first.
  d.f().camo.camo_state = 0;
  d.f().camo.camo_delay = 2 * k1;
  // A delay of 2 is used up by steps 0 and 1, so the switch comes on step 2.
  EXPECT_EQ(d.run(3), (Changes{{2, 1}}));
}

TEST(Camouflage, DestroyedFighterCannotSwitchAndNoDeviceStaysIdle) {
  Device dead;
  dead.f().combat.alive = 0;
  EXPECT_TRUE(dead.run(3, {0, 1, 2}).empty());
  Device none(0, 0);
  // Capacity 0 puts the device in state 11, which the press below does not leave.
  EXPECT_EQ(none.f().camo.camo_state, 11);
  EXPECT_TRUE(none.run(3, {0}).empty());
}

TEST(Camouflage, BreakShortensAFadeToAThirdAndCuesTwice) {
  Device d;
  d.run(2, {0});  // fading in, 58 steps left
  ASSERT_EQ(d.f().camo.camo_state, 2);
  ASSERT_EQ(d.f().camo.camo_timer, 58 * k1);
  EXPECT_TRUE(fighter_camo_break(d.f()));
  EXPECT_EQ(d.f().camo.camo_state, 7);
  // 58 * 65536 / 3 = 1267029.33, which rounds down here.
  EXPECT_EQ(d.f().camo.camo_timer, 1267029);  // 58.0 / 3 rounded to the nearest 1/65536
  fighter_camo_cues(*d.w, d.f());
  ASSERT_EQ(d.w->stage.event_count, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(d.w->stage.events[i].a, 3);
    EXPECT_EQ(d.w->stage.events[i].b, 13);
  }
  EXPECT_FALSE(fighter_camo_break(d.f())) << "a broken device is left alone";
  Device active;
  active.run(80, {0});
  ASSERT_EQ(active.f().camo.camo_state, 4);
  EXPECT_TRUE(fighter_camo_break(active.f()));
  // From state 4 the break runs a fixed 20 steps, not a third of a remaining time.
  EXPECT_EQ(active.f().camo.camo_timer, 20 * k1);
  Device ready;
  EXPECT_FALSE(fighter_camo_break(ready.f()));
}

TEST(Camouflage, CuesOnlyForASeatedFighterStillStanding) {
  struct Case {
    int32_t seat, durability, front_state, state, events, cue;
  };
  // The first three rows vary the camouflage state; the last three each change one condition of
  // the first row, which alone silences its cue.
  const Case cases[] = {{0, 10, 6, 1, 1, 12}, {0, 10, 6, 5, 1, 16}, {0, 10, 6, 4, 0, 0},
                        {-1, 10, 6, 1, 0, 0}, {0, 0, 6, 1, 0, 0},   {0, 10, 10, 1, 0, 0}};
  for (const Case& c : cases) {
    Device d;
    d.f().seat = c.seat;
    d.f().combat.durability = c.durability;
    d.w->battle_state.front_state = c.front_state;
    d.f().camo.camo_state = c.state;
    fighter_camo_cues(*d.w, d.f());
    EXPECT_EQ(d.w->stage.event_count, c.events) << c.seat << " " << c.state;
    // With no event raised there is no entry to compare, so cue is ignored in those rows.
    if (c.events) {
      EXPECT_EQ(d.w->stage.events[0].b, c.cue);
    }
  }
}

}  // namespace camouflage_test

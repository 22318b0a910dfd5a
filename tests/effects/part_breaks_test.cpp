// Part-break effects on hand-built Worlds: the test switch and its checked
// reader, the stages of a break, the burning stage's fire, smoke, arcs and
// restart delays, a wreck, and the arcs' sides.
#include <gtest/gtest.h>

#include "src/effects/fx_geometry.h"
#include "tests/effects/fight_fx_util.h"

using namespace fight_fx;

namespace {

struct Breaks {
  EffectsPtr fx = fixture_effects();
  std::unique_ptr<World> w = world(3);
  Breaks() {
    // Arm mounts 0..3 in place for every fighter: mount k at (k, 1, 0).
    for (Fighter& f : w->fighters) {
      for (int k = 0; k < 4; ++k) {
        f.pose.mount_valid[k] = 1;
        f.pose.mount_frames[k].rot = {{{kOne, 0, 0}, {0, kOne, 0}, {0, 0, kOne}}};
        f.pose.mount_frames[k].t = {k * kOne, kOne, 0};
      }
    }
  }
  void update() {
    fx_step_part_breaks(*fx, *w);
    ++fx->update_count;
  }
  PartBreakFx& b(int c, int k) { return fx->fighter_fx[c].breaks[k]; }
};

TEST(PartBreaks, TestSwitchStartsABreakAtItsUpdate) {
  struct Case {
    const char* value;
    int fighter, part;
    int update;  // -1: never within 40 updates
  } cases[] = {
      {"2,1", 2, 1, 30},    {"2,1,0", 2, 1, 0},  {"1", 1, 0, 30},     {"-1,1,0", 0, 1, -1},
      {"2,-1,0", 2, 0, -1}, {"6,0,0", 0, 0, -1}, {"2,4,0", 2, 0, -1}, {"2,x,0", 2, 0, 30},
  };
  for (const Case& c : cases) {
    Env dev("KESTRELGRIND_DEV_BREAK", c.value);
    Breaks t;
    int started = -1;
    for (int u = 0; u <= 40 && started < 0; ++u) {
      t.update();
      for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k)
          if (t.fx->fighter_fx[f].arm_states[k] != 0) {
            EXPECT_EQ(f, c.fighter) << c.value;
            EXPECT_EQ(k, c.part) << c.value;
            started = u;
          }
    }
    EXPECT_EQ(started, c.update) << c.value;
  }
}

TEST(PartBreaks, StagesOfABreak) {
  Breaks t;
  fx_mark_part_break(*t.fx, 0, 0);
  const FxHandle muzzle = fx_pool_start_set(t.fx->pool, 36, {}, {});
  t.fx->fighter_fx[0].muzzles[0] = muzzle;
  std::vector<int> states;
  for (int u = 0; u < 19; ++u) {
    t.update();
    states.push_back(t.fx->fighter_fx[0].arm_states[0]);
  }
  EXPECT_FALSE(live(*t.fx, muzzle));
  // 16 updates of state 1 (the last one turns it to 2), one of state 2.
  std::vector<int> expected(15, 1);
  expected.insert(expected.end(), {2, 3, 3, 3});
  EXPECT_EQ(states, expected);
  // State 2 started the smoke at the first mount; it follows while it lives.
  ASSERT_TRUE(live(*t.fx, t.b(0, 0).a[0]));
  EXPECT_EQ(fx_pool_get(t.fx->pool, t.b(0, 0).a[0])->effect, 43);
  EXPECT_EQ(fx_pool_get(t.fx->pool, t.b(0, 0).a[1])->effect, 44);
  fx_pool_kill(t.fx->pool, t.b(0, 0).a[0], 1);
  fx_pool_kill(t.fx->pool, t.b(0, 0).a[1], 1);
  t.update();
  EXPECT_EQ(t.fx->fighter_fx[0].arm_states[0], 4);
}

TEST(PartBreaks, UnplacedPartWaits) {
  Breaks t;
  t.w->fighters[0].pose.mount_valid[2] = 0;  // part 0 needs mounts 0 and 2
  t.w->fighters[0].pose.part_node_count[3] = 2;
  t.w->fighters[0].combat.weapons[3].muzzle = 2;  // the back part's index past its list
  fx_mark_part_break(*t.fx, 0, 0);
  fx_mark_part_break(*t.fx, 0, 3);
  for (int u = 0; u < 20; ++u) t.update();
  EXPECT_EQ(t.fx->fighter_fx[0].break_timers[0], 15);
  EXPECT_EQ(t.fx->fighter_fx[0].break_timers[3], 15);
  t.w->fighters[0].combat.weapons[3].muzzle = 1;
  t.update();
  EXPECT_EQ(t.fx->fighter_fx[0].break_timers[3], 14);
}

TEST(PartBreaks, BattlePhaseThreeBurnsBrokenPartsAtOnce) {
  Breaks t;
  t.w->battle_phase = 3;
  t.w->fighters[1].combat.part_broken[1] = 1;
  t.update();
  EXPECT_EQ(t.fx->fighter_fx[1].arm_states[1], 4);
  EXPECT_EQ(t.fx->fighter_fx[1].arm_states[0], 0);
}

TEST(PartBreaks, FireAtTheSecondMountBelowThreeHundredFiftyKmh) {
  // 350 km/h is 350 / 216 x 65536 = 106,192.6 in 16.16 units a world step.
  for (int32_t vx : {106192, 106193}) {
    Breaks t;
    t.fx->fighter_fx[0].arm_states[1] = 4;
    for (int i = 0; i < 4; ++i) t.b(0, 1).delay_a[i] = t.b(0, 1).delay_b[i] = 0;
    t.w->fighters[0].vel.x = vx;
    t.update();
    const FxHandle fire = t.b(0, 1).a[0];
    if (vx == 106193) {
      EXPECT_TRUE(fx_handle_none(fire));
      continue;
    }
    ASSERT_TRUE(live(*t.fx, fire));
    FxEmitter* e = fx_pool_get(t.fx->pool, fire);
    EXPECT_EQ(e->effect, 40);
    EXPECT_FLOAT_EQ(e->position.x, 3.0f);  // mount 3, the second of part 1
    // Smoke between the mounts (1 and 3), at the second mount, and the arcs.
    EXPECT_FLOAT_EQ(fx_pool_get(t.fx->pool, t.b(0, 1).a[1])->position.x, 2.0f);
    EXPECT_FLOAT_EQ(fx_pool_get(t.fx->pool, t.b(0, 1).b[0])->position.x, 3.0f);
    EXPECT_EQ(fx_pool_get(t.fx->pool, t.b(0, 1).a[3])->effect, 39);
    EXPECT_EQ(fx_pool_get(t.fx->pool, t.b(0, 1).b[3])->effect, 41);
  }
}

// Restart delays of part k: its A emitters' bounds in row k of arc_delays,
// its B emitters' in row k + 2 (the fixture's bounds are 3 + row + 0.5 c).
TEST(PartBreaks, RestartDelaysComeFromRowsKAndKPlusTwo) {
  for (int k = 0; k < 2; ++k) {
    Breaks t;
    t.fx->table.arc_delays[k][1] = 100.0f;
    t.fx->table.arc_delays[k + 2][1] = 1000.0f;
    t.fx->fighter_fx[0].arm_states[k] = 4;
    PartBreakFx& b = t.b(0, k);
    for (int i = 0; i < 4; ++i) b.delay_a[i] = b.delay_b[i] = 0;
    t.update();
    int max_a = 0, max_b = 0;
    for (int round = 0; round < 40; ++round) {
      fx_pool_kill(t.fx->pool, b.a[1], 1);
      fx_pool_kill(t.fx->pool, b.b[1], 1);
      b.delay_a[1] = b.delay_b[1] = 0;
      t.update();  // both found gone: the delays restart
      EXPECT_GE(b.delay_a[1], 5);
      EXPECT_LE(b.delay_a[1], 105);
      EXPECT_GE(b.delay_b[1], 5);
      EXPECT_LE(b.delay_b[1], 1005);
      max_a = std::max(max_a, b.delay_a[1]);
      max_b = std::max(max_b, b.delay_b[1]);
      b.a[1] = fx_pool_start_set(t.fx->pool, 38, {}, {});
      b.b[1] = fx_pool_start_set(t.fx->pool, 38, {}, {});
    }
    EXPECT_GT(max_b, 105) << k;  // the B delays are drawn from the larger row
  }
}

TEST(PartBreaks, DeadMachineKeepsNoFire) {
  Breaks t;
  t.fx->fighter_fx[0].arm_states[0] = 4;
  for (int i = 0; i < 4; ++i) t.b(0, 0).delay_a[i] = t.b(0, 0).delay_b[i] = 0;
  t.update();
  const FxHandle fire = t.b(0, 0).a[0];
  ASSERT_TRUE(live(*t.fx, fire));
  t.w->fighters[0].combat.alive = 0;
  const uint32_t serial = t.fx->pool.serial;
  for (int u = 0; u < 30; ++u) {
    t.update();
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(fx_handle_none(t.b(0, 0).a[i]));
      EXPECT_TRUE(fx_handle_none(t.b(0, 0).b[i]));
      EXPECT_LT(t.b(0, 0).delay_a[i], 0);
    }
  }
  EXPECT_EQ(t.fx->pool.serial, serial);  // nothing started again
}

// Arc b leans along the second mount's x axis: to its negative side for
// part 0 (side 2), to its positive side for part 1 (side 3).
TEST(PartBreaks, ArcSidesAndFrames) {
  for (int32_t side : {2, 3}) {
    EffectsPtr fx = fixture_effects();
    FxHandle arc = kFxNoHandle;
    Vec3 offset = {};
    Mat4 second = kFxIdentity, first = kFxIdentity;
    second.m[12] = 1.0f;
    first.m[12] = 3.0f;
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(fx_break_spark(*fx, arc, offset, second, first, side, true));
      const Mat4& m = fx_pool_get(fx->pool, arc)->matrix;
      // The axis plus at most 0.8 a component keeps x above 0 before the side's sign.
      EXPECT_EQ(m.m[4] > 0.0f, side == 3) << m.m[4];
      EXPECT_EQ(m.m[4] < 0.0f, side == 2) << m.m[4];
      EXPECT_EQ(m.m[10], 1.0f);  // third column: the second mount's z axis
    }
    EXPECT_LE(std::abs(offset.x), 0.1f);
    // Variant a: the start point, then 0.7 of the span to the first mount.
    FxHandle a = kFxNoHandle;
    Vec3 oa = {};
    ASSERT_TRUE(fx_break_spark(*fx, a, oa, second, first, side, false));
    const Mat4& m = fx_pool_get(fx->pool, a)->matrix;
    EXPECT_FLOAT_EQ(m.m[0], 1.0f + oa.x);
    EXPECT_FLOAT_EQ(m.m[4], 1.4f);
    EXPECT_EQ(m.m[9], 1.0f);   // column 2: the y axis
    EXPECT_EQ(m.m[14], 1.0f);  // column 3: the z axis
    // A dead arc reports it and is dropped.
    fx_pool_kill(fx->pool, a, 1);
    EXPECT_FALSE(fx_break_spark(*fx, a, oa, second, first, side, false));
    EXPECT_TRUE(fx_handle_none(a));
  }
}

}  // namespace

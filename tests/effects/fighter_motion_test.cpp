// Fighter movement effects on hand-built Worlds stepped by the test: the
// event word (through the trace line), flames, foot dust, spray of fast
// runners, boosters, wakes and a fighter that leaves.
#include <gtest/gtest.h>

#include <string>

#include "tests/effects/fight_fx_util.h"

using namespace fight_fx;

namespace {

struct Motion {
  EffectsPtr fx = fixture_effects();
  std::unique_ptr<World> w = world();
  Fighter& f() { return w->fighters[0]; }
  FighterFx& ff() { return fx->fighter_fx[0]; }
  // One effects update of the movement effects; its trace lines.
  std::string update() {
    Env trace("KESTRELGRIND_FX_TRACE", "1");
    testing::internal::CaptureStdout();
    ++w->step;
    fx_step_fighter_events(*fx, *w);
    return testing::internal::GetCapturedStdout();
  }
  void foot(int k, FixedVec3 p) {
    f().pose.marker_count = std::max(f().pose.marker_count, k + 1);
    f().pose.hit_points[14 + k].kind = 4;
    f().pose.hit_points[14 + k].pos = p;
  }
  void point(int i, int32_t kind, FixedVec3 p, FixedVec3 dir = {0, kOne, 0}) {
    f().pose.hit_points[i].kind = kind;
    f().pose.hit_points[i].pos = p;
    f().pose.hit_points[i].dir = dir;
  }
};

TEST(FighterMotion, FirstActiveStepRaisesNothing) {
  Motion m;
  m.f().state = 4;
  m.point(4, 1, {0, kOne, 0});
  EXPECT_EQ(m.update(), "");
  EXPECT_TRUE(fx_handle_none(m.ff().flames[0]));
  EXPECT_EQ(m.ff().seen, 1);
  EXPECT_EQ(m.ff().previous_state, 4);
}

TEST(FighterMotion, EventWordOfStateChanges) {
  struct Case {
    const char* name;
    int32_t from, to, vy;
    uint8_t ground, landed;
    const char* line;
  } cases[] = {
      {"into 4", 6, 4, 0, 1, 0, "fx step 2 fighter 0: events a state 4 attachments no feet 0\n"},
      {"into 6 falling", 11, 6, -1, 0, 0, "fx step 2 fighter 0: events 10 state 6 attachments no feet 0\n"},
      {"into 6 level", 11, 6, 0, 0, 0, "fx step 2 fighter 0: events 20 state 6 attachments no feet 0\n"},
      {"into 2", 11, 2, 0, 0, 0, "fx step 2 fighter 0: events 100 state 2 attachments no feet 0\n"},
      {"out of 3 on the ground", 3, 11, 0, 1, 0, "fx step 2 fighter 0: events 200 state 11 attachments no feet 0\n"},
      {"out of 3 in the air", 3, 11, 0, 0, 0, ""},
      {"second contact", 11, 11, 0, 1, 1, "fx step 2 fighter 0: events 4 state 11 attachments no feet 0\n"},
  };
  for (const Case& c : cases) {
    Motion m;
    m.f().state = c.from;
    m.update();
    m.f().state = c.to;
    m.f().vel.y = c.vy;
    m.f().on_ground = c.ground;
    m.f().landed = c.landed;
    EXPECT_EQ(m.update(), c.line) << c.name;
    // No cut-off without the ground: its countdown stays off.
    EXPECT_EQ(m.ff().cut_off_countdown, std::string(c.line).find("200") != std::string::npos ? 10 : -1) << c.name;
  }
}

TEST(FighterMotion, TraceWithMarksOnly) {
  Motion m;
  m.update();
  m.ff().motion_marks = 0x5;
  EXPECT_EQ(m.update(), "fx step 2 fighter 0: events 1400 state 11 attachments no feet 0\n");
  EXPECT_EQ(m.ff().motion_marks, 0u);
}

TEST(FighterMotion, EnteringFourStartsFlamesAndThirtyOneStepsOfDust) {
  Motion m;
  m.f().state = 6;
  m.point(4, 1, {0, kOne, 0});
  m.point(5, 1, {kOne, kOne, 0});
  m.foot(0, {0, 0, 0});
  m.foot(1, {kOne, 0, 0});
  m.update();
  m.f().state = 4;
  m.update();
  EXPECT_EQ(fx_pool_get(m.fx->pool, m.ff().flames[0])->effect, 23);
  EXPECT_EQ(fx_pool_get(m.fx->pool, m.ff().flames[1])->effect, 23);
  // Set 23 sits one unit off the point along its direction, and then follows
  // the point 0.1 off.
  EXPECT_FLOAT_EQ(fx_pool_get(m.fx->pool, m.ff().flames[0])->position.y, 1.1f);
  const FxHandle dust = m.ff().foot_dust[1];
  ASSERT_TRUE(live(*m.fx, dust));
  EXPECT_EQ(fx_pool_get(m.fx->pool, dust)->effect, 26);
  int steps = 1;
  while (m.ff().foot_dust_counter[1] >= 0 && steps < 100) {
    m.update();
    ++steps;
  }
  EXPECT_EQ(steps, 31);
}

TEST(FighterMotion, TakeOffFlamesAndSecondContact) {
  Motion m;
  m.point(4, 1, {0, kOne, 0});
  m.point(6, 2, {0, 2 * kOne, 0});
  m.update();
  m.f().state = 6;  // rising: point 4
  m.update();
  FighterFx& ff = m.ff();
  ASSERT_TRUE(live(*m.fx, ff.take_off_flame[0]));
  ASSERT_TRUE(live(*m.fx, ff.flames[0]));
  EXPECT_EQ(fx_pool_get(m.fx->pool, ff.flames[0])->effect, 24);
  EXPECT_EQ(ff.take_off_countdown, 1);
  const FxHandle flame4 = ff.flames[0];
  m.f().landed = 1;  // point 6 takes over from point 4
  m.update();
  EXPECT_FALSE(live(*m.fx, flame4));
  EXPECT_TRUE(fx_handle_none(ff.flames[0]));
  EXPECT_EQ(fx_pool_get(m.fx->pool, ff.flames[2])->effect, 24);
}

// 16.16 x velocity a world step: 10,619 is 34.999 km/h, 10,620 is 35.002.
TEST(FighterMotion, FastRunnerSkidsOncePerFoot) {
  for (int32_t vx : {10619, 10620}) {
    Motion m;
    m.f().leg_kind = 0;
    m.f().on_ground = 1;
    m.foot(0, {0, 0, 0});
    m.foot(1, {kOne, 0, 0});
    m.update();
    m.f().state = 6;  // take-off: the countdown runs two updates
    m.f().vel.x = vx;
    m.update();
    const FxHandle skid = m.ff().foot_skid[0];
    m.update();
    if (vx == 10619) {
      EXPECT_TRUE(fx_handle_none(skid));
      continue;
    }
    ASSERT_TRUE(live(*m.fx, skid));
    EXPECT_EQ(fx_pool_get(m.fx->pool, skid)->effect, 33);
    EXPECT_EQ(m.ff().foot_skid[0], skid);  // kept, not started again
    EXPECT_NE(m.ff().foot_skid[1], skid);
  }
}

TEST(FighterMotion, LandingSetsByStateAndLegGroup) {
  Motion m;  // fixture: state n, group 0 sets 30 + n unless n % 5 == 0; group 1 40 + n
  m.foot(0, {0, 0, 0});
  m.foot(2, {kOne, 0, 0});
  m.f().state = 7;
  m.update();
  m.ff().motion_marks = 0x4;  // foot 2 only
  const uint32_t serial = m.fx->pool.serial;
  m.update();
  EXPECT_EQ(m.fx->pool.serial, serial + 1);
  FxEmitter* e = fx_pool_get(m.fx->pool, m.fx->pool.started[0]);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->effect, 37);
  EXPECT_FLOAT_EQ(e->centre.y, 2.8f);
  m.f().state = 5;  // no set for state 5, group 0
  m.ff().motion_marks = 0x1;
  m.update();
  EXPECT_EQ(m.fx->pool.serial, serial + 1);
}

TEST(FighterMotion, BoosterIgnitionBurnAndCutOff) {
  Motion m;
  m.f().body_class = 1;  // booster 0 (point 8) is skipped
  m.point(8, 1, {0, 0, 0});
  m.point(9, 1, {kOne, 0, 0});
  m.f().on_ground = 1;
  m.update();
  m.f().state = 2;
  m.update();
  FighterFx& ff = m.ff();
  EXPECT_TRUE(fx_handle_none(ff.booster[0][0]));
  ASSERT_TRUE(live(*m.fx, ff.booster[1][0]));
  EXPECT_EQ(fx_pool_get(m.fx->pool, ff.booster[1][1])->effect, 18);
  EXPECT_EQ(ff.booster_counter[1], 1);
  for (int i = 0; i < 40; ++i) m.update();
  EXPECT_EQ(ff.booster_counter[1], -1);
  m.f().state = 11;
  m.update();
  EXPECT_EQ(fx_pool_get(m.fx->pool, ff.booster[1][2])->effect, 25);
  EXPECT_EQ(ff.cut_off_countdown, 10);
}

TEST(FighterMotion, LegGroupTwoWakesFromTheTwelfthStepAndRaisesNoDust) {
  Motion m;
  m.f().leg_kind = 7;
  m.f().on_ground = 1;
  m.f().state = 6;
  m.foot(0, {0, 0, 0});
  for (int step = 1; step <= 12; ++step) {
    if (step == 2) m.f().state = 4;  // dust counters start
    if (step == 3) m.f().state = 1;  // states 0 to 3 keep one wake
    m.update();
    EXPECT_TRUE(fx_handle_none(m.ff().foot_dust[0])) << step;
    EXPECT_EQ(fx_handle_none(m.ff().wake[0]), step < 12) << step;
  }
  EXPECT_TRUE(fx_handle_none(m.ff().wake[1]));
  const FxHandle first = m.ff().wake[0];
  m.f().state = 5;  // four wakes; the first one moves on
  m.update();
  EXPECT_EQ(m.ff().wake[0], first);
  EXPECT_TRUE(live(*m.fx, m.ff().wake[3]));
  m.f().on_ground = 0;
  m.update();
  EXPECT_EQ(m.ff().wake[0], first);  // released, not dropped
}

// A fighter that leaves stops its wreck cloud at once; a stale follower
// handle frees nothing of the emitter that holds its slot now.
TEST(FighterMotion, LeavingStopsTheFollowersWithCurrentHandlesOnly) {
  Motion m;
  m.update();
  const FxHandle mine = fx_pool_start_set(m.fx->pool, 52, {}, {});
  const FxHandle other = fx_pool_start_set(m.fx->pool, 53, {}, {});
  m.ff().followers[0] = mine;
  m.ff().followers[1] = stale(other);
  m.ff().follower_flag = 1;
  m.f().active = 0;
  EXPECT_EQ(m.update(), "");
  EXPECT_FALSE(live(*m.fx, mine));
  EXPECT_TRUE(live(*m.fx, other));
  EXPECT_EQ(m.ff().follower_flag, 0);
  EXPECT_EQ(m.ff().seen, 0);
}

}  // namespace

#include "src/world/ai/ai_steering.h"

#include <gtest/gtest.h>

#include "src/world/ai/ai_driver.h"
#include "tests/world/ai/ai_fight.h"

using ai_test::Fight;

namespace ai_steering_test {

constexpr Fixed kOne = 0x10000;

TEST(AiSteer, PointsAroundAFighterFacingPlusZ) {
  struct Case {
    FixedVec3 p;
    Fixed turn, move;
    int32_t result;
  };
  const Case cases[] = {
      {{0, 0, 10 * kOne}, 0, kOne, 1},
      {{10 * kOne, 0, 0}, -kOne, 0, 1},
      {{0, 0, -10 * kOne}, kOne, -kOne, 2},
      {{-3 * kOne, 0, 4 * kOne}, 39322, 52429, 1},  // 0.6 and 0.8, rounded
      {{600, 0, 200}, 0, 0, 0},                     // within 0.01
  };
  for (const Case& k : cases) {
    Fight t;
    t.ai().turn = t.ai().move_y = 12345;
    AiContext c = t.ctx();
    SCOPED_TRACE(testing::Message() << k.p.x << "," << k.p.z);
    EXPECT_EQ(sim_ai_steer_to_point(c, k.p), k.result);
    EXPECT_EQ(t.ai().turn, k.turn);
    EXPECT_EQ(t.ai().move_y, k.move);
  }
  // Facing +x (a quarter turn), a point along +x lies straight ahead.
  Fight t;
  t.f().heading = 0x40000000u;
  AiContext c = t.ctx();
  EXPECT_EQ(sim_ai_steer_to_point(c, {10 * kOne, 0, 0}), 1);
  EXPECT_EQ(t.ai().turn, 0);
  EXPECT_EQ(t.ai().move_y, kOne);
}

class AiAim : public testing::Test {
 protected:
  Fight t;
  SightEntry& sight() { return t.w->huds[0].sight[1]; }
  void SetUp() override {
    t.ai().target = t.ai().sight_target = 1;
    t.f().turn_rate = 0x01000000u;  // 1/256 turn: 1608 as 16.16 radians
    t.ai().turn = 111;
    t.ai().strafe = 222;
    t.ai().look_y = 333;
  }
};

TEST_F(AiAim, BehindTurnsFullAndLeavesLook) {
  sight().yaw = -150000;
  sight().pitch = 50000;
  AiContext c = t.ctx();
  sim_ai_aim_at_target(c, 4 | 8);
  EXPECT_EQ(t.ai().turn, kOne);
  EXPECT_EQ(t.ai().strafe, kOne);
  EXPECT_EQ(t.ai().look_y, 333);
  EXPECT_EQ(t.f().flags & 0x4000u, 0x4000u);
}

TEST_F(AiAim, ProportionalBandsAndKeptValues) {
  // |a| <= 2g: proportional turn; -a * 65536 / 3216.
  sight().yaw = 1608;
  sight().pitch = -1000;  // within 3 degrees: proportional look
  AiContext c = t.ctx();
  sim_ai_aim_at_target(c, 8);
  EXPECT_EQ(t.ai().turn, -0x8000);
  EXPECT_EQ(t.ai().strafe, 222);    // put back
  EXPECT_EQ(t.ai().look_y, 19101);  // 1000 * 65536 / 3431 = 19101.1
  // 2g < |a| <= 4g: proportional strafe, full turn; with flags 4 the turn
  // is thrown away.
  sight().yaw = -4824;
  sight().pitch = 5000;  // beyond 3 degrees: full deflection
  sim_ai_aim_at_target(c, 4);
  EXPECT_EQ(t.ai().turn, -0x8000);
  EXPECT_EQ(t.ai().strafe, 98304);  // 4824 * 65536 / 3216 = 1.5
  EXPECT_EQ(t.ai().look_y, -kOne);
  // Flags bit 0 leaves look_y; no target leaves everything.
  sight().pitch = -5000;
  sim_ai_aim_at_target(c, 1);
  EXPECT_EQ(t.ai().look_y, -kOne);
  t.ai().target = -1;
  sim_ai_aim_at_target(c, 0xF);
  EXPECT_EQ(t.ai().strafe, 98304);
}

TEST_F(AiAim, ZeroTurnRateWritesTheWideValues) {
  t.f().turn_rate = 0;
  sight().yaw = 0;
  AiContext c = t.ctx();
  sim_ai_aim_at_target(c, 8);
  EXPECT_EQ(t.ai().turn, 0x7FFFFFFF);
  sight().yaw = 205887;  // straight behind already
  sim_ai_face_away(c);
  EXPECT_EQ(t.ai().turn, 0x7FFFFFFF);
  EXPECT_EQ(t.f().flags & 0x4000u, 0x4000u);
}

TEST_F(AiAim, FaceAwayTurnsTheTargetBehind) {
  AiContext c = t.ctx();
  sight().yaw = 0;  // ahead: c = pi, full turn
  sim_ai_face_away(c);
  EXPECT_EQ(t.ai().turn, kOne);
  EXPECT_EQ(t.ai().strafe, kOne);
  sight().yaw = 205887 - 1608;  // nearly behind: proportional, (pi - m) / 2g
  sim_ai_face_away(c);
  EXPECT_EQ(t.ai().turn, 0x8000);
  t.ai().target = -1;
  t.f().flags = 0;
  sim_ai_face_away(c);
  EXPECT_EQ(t.f().flags, 0u);
}

}  // namespace ai_steering_test

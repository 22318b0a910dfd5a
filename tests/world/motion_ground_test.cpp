// Ground following and the leg chain's ground hit on the fixture stage grid
// (flat floor at y = 0, a slope rising 0.25 along x over x 20..36).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/motion/motion_states.h"
#include "tests/world/stage/stage_fixtures.h"

namespace {

constexpr Fixed kOne = kFixedOne;

struct Rig {
  std::unique_ptr<BattleData> data = std::make_unique<BattleData>();
  std::unique_ptr<Fighter> f = std::make_unique<Fighter>();
  Rig() {
    data->collision = stage_test::fixture_grid();
    f->on_ground = 1;
    f->state = kStateNone;  // no handler: the velocity set here reaches the ground rule as it is
  }
};

TEST(MotionGround, VelocityFollowsTheSlopeAtItsHorizontalSpeed) {
  Rig r;
  r.f->pos = FixedVec3{28 * kOne, 2 * kOne, 0};
  r.f->vel = FixedVec3{kOne / 2, -kOne / 10, 0};
  fighter_motion_states(*r.f, *r.data, 1);
  const double x = r.f->vel.x / 65536.0, y = (r.f->vel.y + kOne / 10) / 65536.0;
  EXPECT_NEAR(std::hypot(x, y), 0.5, 1e-4);  // the horizontal speed, now along the slope
  EXPECT_NEAR(y / x, 0.25, 1e-3);
  EXPECT_EQ(r.f->vel.z, 0);
}

TEST(MotionGround, FlatFloorAndNoFloorLeaveTheVelocity) {
  for (const FixedVec3 pos : {FixedVec3{0, 0, 0}, FixedVec3{0, 40 * kOne, 0}, FixedVec3{500 * kOne, 0, 0}}) {
    Rig r;
    r.f->pos = pos;
    r.f->vel = FixedVec3{kOne / 2, 0, kOne / 4};
    fighter_motion_states(*r.f, *r.data, 1);
    EXPECT_NEAR(r.f->vel.x, kOne / 2, 1) << pos.x << " " << pos.y;
    EXPECT_NEAR(r.f->vel.z, kOne / 4, 1) << pos.x << " " << pos.y;
    EXPECT_NEAR(r.f->vel.y, 0, 1) << pos.x << " " << pos.y;
  }
}

}  // namespace

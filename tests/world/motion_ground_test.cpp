// Ground following and the leg chain's ground hit on the fixture stage grid
// (flat floor at y = 0, a slope rising 0.25 along x over x 20..36).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/motion/motion_states.h"
#include "src/world/motion/pose.h"
#include "tests/world/stage/stage_fixtures.h"

namespace motion_ground_test {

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

TEST(MotionGround, LegChainStandsOnTheFloor) {
  for (const uint8_t grounded : {uint8_t{1}, uint8_t{0}}) {
    Rig r;
    FighterBuild b;
    b.build_id = 0;
    b.leg_graph = 0;
    b.leg_motions.slot_clips = {0};
    b.leg_motions.clips.resize(1);
    r.data->builds.push_back(b);
    // A hip turned to point its x axis down; thigh 1.5 and shin 1.5.
    auto node = [](int32_t type, int32_t matrix, std::vector<int32_t> children, FixedVec3 t) {
      BuildGraphNode n;
      n.type = type;
      n.matrix = matrix;
      n.children = std::move(children);
      n.translate = t;
      return n;
    };
    r.data->graph_nodes = {node(kNodeLegChain, -1, {1}, {}), node(0, 0, {2}, {}), node(0, 1, {3}, {3 * kOne / 2, 0, 0}),
                           node(0, 2, {}, {3 * kOne / 2, 0, 0})};
    r.data->graph_nodes[0].rotate[2] = 0xC0000000u;
    r.f->pos = FixedVec3{0, 2 * kOne, 0};
    r.f->on_ground = grounded;
    r.f->clip = 0;
    PoseContext c;
    fighter_pose_context(c, *r.f, *r.data);
    fighter_eval_pose(c, r.f->pose);
    const FixedVec3& foot = r.f->pose.node_frames[0][2].t;
    if (grounded) {
      EXPECT_NEAR(foot.y, 19661, 8);  // 0.3 above the floor it would have passed
      EXPECT_NEAR(foot.x, 0, 8);
    } else {
      EXPECT_EQ(foot.y, -kOne);  // in the air the leg hangs straight
    }
  }
}

}  // namespace motion_ground_test

// Pose update: hit points, roll and the back weapon blocks.
#include <gtest/gtest.h>

#include <memory>

#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/motion/pose_update.h"

namespace motion_pose_update_test {

constexpr Fixed kOne = kFixedOne;

struct Rig {
  std::unique_ptr<BattleData> data = std::make_unique<BattleData>();
  std::unique_ptr<Fighter> f = std::make_unique<Fighter>();
  Rig() {
    FighterBuild b;
    b.build_id = 3;
    b.leg_class = 0;
    b.leg_graph = 0;
    b.leg_motions.slot_clips = {0};
    b.leg_motions.clips.resize(1);
    data->builds.push_back(b);
    // One cockpit node, slot 0, the head hit point (bit 31) and hit point 0.
    BuildGraphNode n;
    n.flags = static_cast<int32_t>(0x80000004u | (1u << 18));
    n.matrix = 0;
    n.translate = FixedVec3{0, 2 * kOne, 0};
    data->graph_nodes.push_back(n);
    data->leg_classes[0].attachments[13] = LegAttachment{{0, kOne / 2, 0}, 3, {}};
    data->leg_classes[0].attachments[0] = LegAttachment{{kOne, 0, 0}, 1, {0, 0, 2 * kOne}};
    f->build_id = 3;
    f->clip = 0;
    f->radius = kOne;
    f->on_ground = 1;
  }
};

TEST(MotionPoseUpdate, HitPointsAndHead) {
  Rig r;
  r.f->pos = FixedVec3{5 * kOne, 0, 0};
  EXPECT_EQ(fighter_pose_update(*r.f, *r.data, false), 2 * kOne + kOne / 2);
  const FighterPose& p = r.f->pose;
  EXPECT_EQ(p.hit_points[13].kind, 3);
  EXPECT_EQ(p.hit_points[13].pos.x, 0);  // relative to the fighter
  EXPECT_EQ(p.hit_points[0].kind, 1);
  EXPECT_EQ(p.hit_points[0].pos.x, 6 * kOne);
  EXPECT_EQ(p.hit_points[0].pos.z, 2 * kOne);
  EXPECT_EQ(p.hit_points[0].dir.z, kOne);
  EXPECT_EQ(p.hit_points[5].kind, -1);  // its node was never stored
  EXPECT_EQ(r.f->head, 2 * kOne + kOne / 2);
  // A leg class past the table's uses class 0's attachments.
  r.data->builds[0].leg_class = 40;
  EXPECT_EQ(fighter_pose_update(*r.f, *r.data, false), 2 * kOne + kOne / 2);
}

TEST(MotionPoseUpdate, UnstoredHeadSitsAtTheRadius) {
  Rig r;
  r.data->graph_nodes[0].flags = 0x4;  // the cockpit without hit point references
  EXPECT_EQ(fighter_pose_update(*r.f, *r.data, false), kOne);
  EXPECT_EQ(r.f->pose.hit_points[13].kind, 3);
  EXPECT_EQ(r.f->pose.hit_points[13].pos.y, kOne);
}

TEST(MotionPoseUpdate, MissingBuildKeepsThePose) {
  Rig r;
  fighter_pose_update(*r.f, *r.data, false);
  const FighterPose before = r.f->pose;
  r.f->build_id = 99;
  r.f->pos.x = 40 * kOne;
  EXPECT_EQ(fighter_pose_update(*r.f, *r.data, false), 0);
  EXPECT_EQ(r.f->pose.cockpit_point.x, before.cockpit_point.x);
  EXPECT_EQ(r.f->pose.hit_points[0].pos.x, before.hit_points[0].pos.x);
}

TEST(MotionPoseUpdate, RollFollowsTheDistanceRolled) {
  Rig r;
  r.f->roll = 1000;
  fighter_pose_update(*r.f, *r.data, false);
  EXPECT_EQ(r.f->roll, 1000u);  // standing still without turning
  r.f->pos.z = kOne;
  fighter_pose_update(*r.f, *r.data, false);
  EXPECT_EQ(r.f->roll, 1000u - sim_angle_from_radians(20861));
  // Backward states roll the other way.
  r.f->prev_pos = r.f->pos;
  r.f->pos.z = 2 * kOne;
  r.f->state = 1;
  fighter_pose_update(*r.f, *r.data, false);
  EXPECT_EQ(r.f->roll, 1000u);
}

TEST(MotionPoseUpdate, BackWeaponElevationAgainstTheCockpitTilt) {
  Rig r;
  FighterBuild& b = r.data->builds[0];
  b.weapon_fitted[2] = 1;
  MountPoint base, lid;
  lid.id = 0;
  lid.node = 0x100;  // follows the elevation
  lid.position = FixedVec3{0, kOne, 0};
  b.mounts[2] = {base, lid};
  // Tilt the cockpit up about x by 0x01000000 and aim at a point straight
  // ahead at its height.
  r.data->graph_nodes[0].rotate[0] = 0u - 0x01000000u;
  r.data->graph_nodes[0].track = -1;
  r.f->combat.weapons[2].elevation = 0x00100000u;
  fighter_pose_place(*r.f, *r.data);
  r.f->aim_point = FixedVec3{0, r.f->pose.cockpit_point.y, 50 * kOne};
  fighter_pose_update(*r.f, *r.data, false);
  const FighterPose& p = r.f->pose;
  const int32_t got = static_cast<int32_t>(p.back_elevation[0]);
  EXPECT_NEAR(got, 0x00100000 - 0x01000000, 40000);
  EXPECT_EQ(r.f->combat.weapons[2].pitch, p.back_elevation[0]);
  EXPECT_EQ(p.block_aim_part[0], 1);
  EXPECT_EQ(p.block_angles[2][1].x, static_cast<Fixed>(0u - p.back_elevation[0]));
  EXPECT_EQ(p.part_node_count[2], 2);
  // Body class 2 without a back weapon: the parts are placed from their
  // stored arrays, nothing is aimed.
  Rig n;
  FighterBuild& nb = n.data->builds[0];
  nb.body_class = 2;
  nb.mounts[3] = {base, lid};
  fighter_pose_place(*n.f, *n.data);
  EXPECT_EQ(n.f->pose.part_node_count[3], 2);
  EXPECT_EQ(n.f->pose.back_elevation[1], 0u);
  EXPECT_EQ(n.f->pose.part_nodes[3][1].t.y, n.f->pose.cockpit_point.y + kOne);
}

}  // namespace motion_pose_update_test

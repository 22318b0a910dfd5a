// The articulated pose on small hand-made graphs.
#include <gtest/gtest.h>

#include <memory>

#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/motion/pose.h"

namespace motion_pose_test {

constexpr Fixed kOne = kFixedOne;

BuildGraphNode node(int32_t type, int32_t flags, int32_t matrix, std::vector<int32_t> children,
                    FixedVec3 translate = {}) {
  BuildGraphNode n;
  n.type = type;
  n.flags = flags;
  n.track = 0;
  n.matrix = matrix;
  n.children = std::move(children);
  n.translate = translate;
  return n;
}

struct Rig {
  std::unique_ptr<BattleData> data = std::make_unique<BattleData>();
  std::unique_ptr<Fighter> f = std::make_unique<Fighter>();
  Rig() {
    FighterBuild b;
    b.build_id = 0;
    b.leg_graph = 0;
    for (BuildMotionSet* set : {&b.leg_motions, &b.arm_a_motions, &b.arm_b_motions}) {
      set->slot_clips = {0};
      set->clips.resize(1);
      set->clips[0].resize(1);  // one track that animates nothing: rest values
    }
    data->builds.push_back(b);
    f->clip = 0;
    f->build_id = 0;
  }
  FighterBuild& build() { return data->builds[0]; }
  void eval() {
    PoseContext c;
    fighter_pose_context(c, *f, *data);
    fighter_eval_pose(c, f->pose);
  }
};

TEST(MotionPose, BlendWeights) {
  struct Case {
    int32_t step;
    Fixed weight;
  } cases[] = {{-1, 0}, {0, 0}, {1, 62173}, {2, 62173}, {3, 58617}, {18, 20724}, {19, 0}, {20, 0}, {21, 0}};
  for (const Case& c : cases) EXPECT_EQ(fighter_pose_blend_weight(c.step), c.weight) << c.step;
}

TEST(MotionPose, CockpitMountsAndUnstoredNodes) {
  Rig r;
  r.data->graph_nodes = {node(0, kNodeCockpit | (1 << 18), 0, {1, 2, 3}, {0, 2 * kOne, 0}),
                         node(0, kNodeMountA, 4, {}, {kOne, 0, 0}), node(0, 0, -1, {}), node(0, 0, 20, {})};
  r.f->pos = FixedVec3{10 * kOne, 0, 0};
  r.f->heading = kQuarterTurn;  // +z turns toward +x
  r.f->pose.marker_count = 9;
  r.eval();
  const FighterPose& p = r.f->pose;
  EXPECT_EQ(p.cockpit_valid, 1);
  EXPECT_EQ(p.cockpit_point.x, 10 * kOne);
  EXPECT_EQ(p.cockpit_point.y, 2 * kOne);
  EXPECT_EQ(p.mount_valid[0], 1);
  EXPECT_EQ(p.mount_frames[0].t.z, -kOne);  // +x turned a quarter about y
  EXPECT_EQ(p.block_count[0], 2);           // matrices -1 and 20 are walked, not stored
  EXPECT_EQ(p.node_written[0], (1u << 0) | (1u << 4));
  EXPECT_EQ(p.hit_points[0].block, 0);
  EXPECT_EQ(p.hit_points[0].slot, 0);
  EXPECT_EQ(p.marker_count, 0);
}

TEST(MotionPose, WithoutALegGraphOnlyCountsClear) {
  Rig r;
  r.data->graph_nodes = {node(0, kNodeCockpit, 0, {})};
  r.build().leg_graph = -1;
  r.f->pose.block_count[0] = 5;
  r.f->pose.marker_count = 3;
  r.f->pose.cockpit_point.x = 77;
  r.eval();
  EXPECT_EQ(r.f->pose.block_count[0], 0);
  EXPECT_EQ(r.f->pose.marker_count, 0);
  EXPECT_EQ(r.f->pose.cockpit_point.x, 77);
  EXPECT_EQ(r.f->pose.cockpit_valid, 0);
}

TEST(MotionPose, MarkersPastSixCountButAreNotWritten) {
  Rig r;
  std::vector<int32_t> markers;
  r.data->graph_nodes.push_back(node(0, 0, 0, {}));
  for (int i = 0; i < 8; ++i) {
    markers.push_back(static_cast<int32_t>(r.data->graph_nodes.size()));
    r.data->graph_nodes.push_back(node(0, kNodeMarker, 1, {0}, {i * kOne, 0, 0}));  // its children are never walked
  }
  r.data->graph_nodes[0].children = markers;
  r.eval();
  EXPECT_EQ(r.f->pose.marker_count, 8);
  for (int m = 0; m < 6; ++m) {
    EXPECT_EQ(r.f->pose.hit_points[14 + m].kind, 4);
    EXPECT_EQ(r.f->pose.hit_points[14 + m].pos.x, m * kOne);
  }
  EXPECT_EQ(r.f->pose.block_count[0], 1);
}

TEST(MotionPose, ArmSwitchWalksArmGraphsAsBlocksOneAndTwo) {
  for (int children : {1, 2}) {
    Rig r;
    r.data->graph_nodes = {node(kNodeArmSwitch, 0, 0, {}), node(0, 0, 3, {}), node(0, 0, 5, {}), node(0, 0, 6, {})};
    r.data->graph_nodes[0].children = children == 2 ? std::vector<int32_t>{-1, -1} : std::vector<int32_t>{-1};
    r.data->graph_nodes[0].children.push_back(3);  // not a position of the switch: walked as an arm too
    r.build().arm_a_graph = 1;
    r.build().arm_b_graph = 2;
    r.eval();
    const FighterPose& p = r.f->pose;
    EXPECT_EQ(p.block_count[0], 1) << children;
    if (children == 2) {
      EXPECT_EQ(p.node_written[1], 1u << 3);
      EXPECT_EQ(p.node_written[2], 1u << 5);
      EXPECT_EQ(p.block_count[1], 2);  // the third position is side a again
    } else {
      EXPECT_EQ(p.node_written[1], 1u << 3);
      EXPECT_EQ(p.node_written[2], 1u << 5);
      EXPECT_EQ(p.block_count[1], 1);
    }
  }
}

TEST(MotionPose, ArmsAimOnlyWhileRaised) {
  for (int32_t raise : {0, 10}) {
    Rig r;
    r.data->graph_nodes = {node(kNodeArmSwitch, 0, 0, {-1}), node(0, kNodeMountA, 1, {})};
    r.build().arm_a_graph = 1;
    r.f->combat.triggers[0].aims = 1;
    r.f->combat.triggers[0].raise = raise;
    r.f->aim_point = FixedVec3{0, 0, -10 * kOne};  // behind the fighter
    r.eval();
    const FixedXform& m = r.f->pose.mount_frames[0];
    EXPECT_EQ(r.f->pose.mount_valid[0], 1);
    // Raised, the mount's forward row points at the target; lowered, the arm
    // follows its clip (here its rest pose, forward +z).
    EXPECT_EQ(m.rot.m[2][2], raise == 0 ? kOne : -kOne) << raise;
  }
}

TEST(MotionPose, CyclicGraphsEnd) {
  Rig r;
  // 0 -> 1 -> 0 ..., and an arm graph that reaches the arm switch again.
  r.data->graph_nodes = {node(0, 0, 0, {1}), node(kNodeArmSwitch, 0, 1, {-1, -1})};
  r.build().arm_a_graph = 0;
  r.build().arm_b_graph = 1;
  r.eval();
  EXPECT_GT(r.f->pose.block_count[0], 0);
  // A leg chain whose indices run past the nodes stops there.
  Rig l;
  l.data->graph_nodes = {node(kNodeLegChain, 0, 0, {1}), node(0, 0, 1, {7})};
  l.eval();
  EXPECT_EQ(l.f->pose.block_count[0], 0);
}

TEST(MotionPose, TwoBoneLegStandsStraightAtFullReach) {
  Rig r;
  // hip chain 0 -> thigh 1 -> knee 2 -> foot 3; the knee and foot offsets
  // give thigh 2.0 and shin 3.0.
  r.data->graph_nodes = {node(kNodeLegChain, 0, -1, {1}), node(0, 0, 1, {2}), node(0, 0, 2, {3}, {2 * kOne, 0, 0}),
                         node(0, 0, 3, {}, {3 * kOne, 0, 0})};
  for (BuildGraphNode& n : r.data->graph_nodes) n.track = -1;
  r.eval();
  const FighterPose& p = r.f->pose;
  EXPECT_EQ(p.node_written[0], 0xEu);
  EXPECT_EQ(p.node_frames[0][2].t.x, 2 * kOne);
  EXPECT_EQ(p.node_frames[0][3].t.x, 5 * kOne);
  EXPECT_EQ(p.node_frames[0][3].t.y, 0);
}

TEST(MotionPose, CrossFadeKeepsTheFirstNodesOffset) {
  Rig r;
  r.data->graph_nodes = {node(0, 0, 0, {1}, {0, kOne, 0}), node(0, 0, 1, {}, {kOne, 0, 0})};
  r.eval();
  // The fighter moved 4.0 along x; the fade must not drag the frames back.
  r.f->pos.x = 4 * kOne;
  r.f->pose_blend_step = 1;
  r.eval();
  const FighterPose& p = r.f->pose;
  EXPECT_EQ(p.blend_offset[0], 4 * kOne);
  EXPECT_EQ(p.node_frames[0][0].t.x, 4 * kOne);
  EXPECT_EQ(p.node_frames[0][1].t.x, 5 * kOne);
}

}  // namespace motion_pose_test

// Model pose evaluation: the IK solvers against GLM, the graph walk on a small
// rig (root motion, junction, IK targets, mounts), the walks' guards against
// bad graphs, the mount hierarchy, the dance wrap and the draw entries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <new>

#include "src/battle/model_pose.h"
#include "tests/fixtures/pose_rig.h"

namespace {

Mat4 from_glm(const glm::mat4& g) {
  Mat4 m;
  std::memcpy(m.m, glm::value_ptr(g), sizeof m.m);
  return m;
}

Vec3 at(const Mat4& m) { return {m.m[12], m.m[13], m.m[14]}; }
Vec3 at(const Mat4f& m) { return {m.m[12], m.m[13], m.m[14]}; }

void expect_point(const Vec3& got, const Vec3& want, float tol, const char* what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

bool finite(const Mat4& m) {
  for (float v : m.m) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

Mat4 unit_matrix() {
  Mat4 m;
  mat4_identity(&m);
  return m;
}

TEST(PoseIk, TwoBonesReachTheTargetAndBendBySign) {
  // Target 3 with bones 2 and 2: the knee at (1.5, -/+1.322876), the tip on the target.
  struct Case {
    float bend, knee_y;
  } cases[] = {{1.0f, -1.322876f}, {0.0f, -1.322876f}, {-1.0f, 1.322876f}, {NAN, 1.322876f}};
  for (const Case& c : cases) {
    Mat4 upper, lower, tip;
    scene_ik_tip_matrices({3, 0, 0}, unit_matrix(), 2, 2, c.bend, upper, lower, tip);
    expect_point(at(lower), {1.5f, c.knee_y, 0}, 1e-5f, "knee");
    expect_point(at(tip), {3, 0, 0}, 1e-5f, "tip");
    expect_point(at(upper), {0, 0, 0}, 0, "start");
  }
}

TEST(PoseIk, MovedStartAgreesWithGlm) {
  // The same triangle under a translated, turned start, and under one that
  // also scales: every joint is the start applied to the identity case's.
  for (float scale : {1.0f, 2.0f}) {
    glm::mat4 g = glm::translate(glm::mat4(1), glm::vec3(4, -2, 7));
    g = glm::rotate(g, 0.7f, glm::vec3(0, 0, 1));
    g = glm::rotate(g, -0.4f, glm::vec3(0, 1, 0));
    g = glm::rotate(g, 1.2f, glm::vec3(1, 0, 0));
    g = glm::scale(g, glm::vec3(scale));
    const glm::vec4 target = g * glm::vec4(3, 0, 0, 1);
    const glm::vec4 knee = g * glm::vec4(1.5f, -1.3228757f, 0, 1);
    Mat4 upper, lower, tip;
    scene_ik_tip_matrices({target.x, target.y, target.z}, from_glm(g), 2, 2, 1, upper, lower, tip);
    expect_point(at(lower), {knee.x, knee.y, knee.z}, 1e-4f * scale, "knee");
    expect_point(at(tip), {target.x, target.y, target.z}, 1e-4f * scale, "tip");
    const glm::mat4 lower_g = glm::make_mat4(lower.m);
    EXPECT_NEAR(glm::determinant(glm::mat3(lower_g)), scale * scale * scale, 1e-3f);
  }
}

TEST(PoseIk, StraightChainsAndDegenerateCases) {
  // Out of reach, exactly at reach, at the start's origin and with a bone of
  // length 0 the chain lies along the aim (or start's X axis), finite.
  struct Case {
    Vec3 target;
    float a, b;
    Vec3 knee, tip;
  } cases[] = {
      {{0, 10, 0}, 2, 2, {0, 2, 0}, {0, 4, 0}},  // beyond reach: aimed at the target
      {{0, 0, 4}, 2, 2, {0, 0, 2}, {0, 0, 4}},   // d = a + b
      {{0, 0, 0}, 2, 3, {2, 0, 0}, {5, 0, 0}},   // d = 0
      {{0, 3, 0}, 0, 2, {0, 0, 0}, {0, 2, 0}},   // upper bone of length 0
      {{0, 3, 0}, 2, 0, {0, 2, 0}, {0, 2, 0}},   // lower bone of length 0
  };
  for (const Case& c : cases) {
    Mat4 upper, lower, tip;
    scene_ik_tip_matrices(c.target, unit_matrix(), c.a, c.b, 1, upper, lower, tip);
    EXPECT_TRUE(finite(upper) && finite(lower) && finite(tip));
    expect_point(at(lower), c.knee, 1e-5f, "knee");
    expect_point(at(tip), c.tip, 1e-5f, "tip");
  }
  Mat4 upper, tip;
  scene_aim_bone_matrices({0, -5, 0}, unit_matrix(), 2, upper, tip);
  expect_point(at(tip), {0, -2, 0}, 1e-5f, "one bone");
}

TEST(PoseWalk, RigPosesRootMotionJunctionAndLegTargets) {
  PoseRig rig;
  PoseContext ctx;
  scene_pose_context_init(ctx, rig.model, 28, 0, unit_matrix());
  ModelPose pose;
  scene_eval_model_pose(ctx, pose);
  // Motion state 11: the root's x and z go into the IK targets' offsets.
  expect_point(at(pose.slots[0]), {0, 2, 0}, 1e-6f, "body");
  expect_point(at(pose.slots[3]), {1 - 0.25f, 0, 3 - 0.5f}, 1e-4f, "left foot");
  expect_point(at(pose.slots[6]), {-1 - 0.25f, 0, 3 - 0.5f}, 1e-4f, "right foot");
  EXPECT_EQ(pose.ik_tips, 1);  // only the left tip's channels hold rotation
  for (int s : {0, 1, 2, 3, 4, 5, 6}) EXPECT_EQ(pose.slot_flags[s], 1) << s;
  // The junction walks arm A in part 1, arm B in part 2; part 0 resumes.
  EXPECT_EQ(pose.slot_flags[32], 1);
  EXPECT_EQ(pose.slot_flags[64], 1);
  EXPECT_EQ(pose.mount_flags[2], 1);
  EXPECT_EQ(pose.mount_flags[3], 1);
  EXPECT_EQ(pose.mount_flags[4], 1);  // the body node
  EXPECT_EQ(pose.mount_flags[0] + pose.mount_flags[1], 0);
  const float c = std::cos(0.3f), s = std::sin(0.3f);
  expect_point(at(pose.mounts[2]), {0.8f * c, 3, -0.8f * s}, 1e-5f, "arm A mount");

  // Motion states 0..3 keep the root's x: the body moves, the targets do not.
  ctx.motion_state = 2;
  scene_eval_model_pose(ctx, pose);
  expect_point(at(pose.slots[0]), {0.25f, 2, 0}, 1e-6f, "body, state 2");
  expect_point(at(pose.slots[3]), {1, 0, 3 - 0.5f}, 1e-4f, "left foot, state 2");
}

// FNV-1a of the pose's bytes: the walk's results pinned bit for bit.
uint64_t pose_hash(const ModelPose& p, uint64_t h) {
  const auto* b = reinterpret_cast<const unsigned char*>(&p);
  for (size_t i = 0; i < sizeof p; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
  return h;
}

TEST(PoseWalk, SweepKeepsItsBitsAndOverwritesEveryByte) {
  PoseRig rig;
  rig.table.graph_nodes[1].flags |= kGraphMount0;  // the quarter turn of body class 1
  rig.table.graph_nodes[4].flags |= kGraphPitchAdjust;
  rig.table.graph_nodes[8].flags |= kGraphPitchOffset;
  rig.model.classes[kMachineBody] = 1;
  ModelPose fresh, reused;
  std::memset(static_cast<void*>(&reused), 0xA5, sizeof reused);  // what a previous owner left
  uint64_t h = 0xcbf29ce484222325ull;
  for (int k = 0; k < 24; ++k) {
    PoseContext ctx;
    Mat4 root;
    mat4_rotation_y(&root, 0.37f * static_cast<float>(k));
    root.m[12] = 0.5f * static_cast<float>(k);
    root.m[14] = -1.25f;
    scene_pose_context_init(ctx, rig.model, 28, 0.5f * static_cast<float>(k), root);
    ctx.motion_state = k % 12;
    ctx.yaw_adjust = 0.05f * static_cast<float>(k);
    ctx.roll_adjust = -0.03f * static_cast<float>(k);
    ctx.pitch_adjust = 0.1f * static_cast<float>(k % 7) - 0.3f;
    ctx.pitch_offset = 0.02f * static_cast<float>(k);
    if (k == 23) ctx.table = nullptr;  // nothing to walk: the initial pose
    scene_eval_model_pose(ctx, fresh);
    scene_eval_model_pose(ctx, reused);
    ASSERT_EQ(std::memcmp(&fresh, &reused, sizeof fresh), 0) << k;
    h = pose_hash(fresh, h);
  }
  const ModelPose initial;
  EXPECT_EQ(std::memcmp(&fresh, &initial, sizeof fresh), 0);
  EXPECT_EQ(h, 3601621421215678553u);  // the results before the walk was reworked
}

TEST(PoseWalk, AnyFloatAlignmentGetsTheSameBytesAndNoMore) {
  // A ModelPose is only float-aligned (a FighterView holds its pose 44 bytes
  // in): wherever it sits, the reset's stores give the same bytes and touch
  // nothing around it.
  PoseRig rig;
  PoseContext ctx;
  scene_pose_context_init(ctx, rig.model, 28, 0, unit_matrix());
  ModelPose want;
  scene_eval_model_pose(ctx, want);
  alignas(64) static unsigned char buffer[sizeof(ModelPose) + 64];
  for (size_t offset = 0; offset < 64; offset += alignof(ModelPose)) {
    std::memset(buffer, 0xA5, sizeof buffer);
    auto* pose = new (buffer + offset) ModelPose;
    std::memset(static_cast<void*>(pose), 0xA5, sizeof *pose);  // what a previous owner left
    scene_eval_model_pose(ctx, *pose);
    EXPECT_EQ(std::memcmp(pose, &want, sizeof want), 0) << offset;
    size_t touched = 0;
    for (size_t k = 0; k < sizeof buffer; ++k) {
      if ((k < offset || k >= offset + sizeof want) && buffer[k] != 0xA5) ++touched;
    }
    EXPECT_EQ(touched, 0u) << offset;
  }
}

TEST(PoseWalk, MissingDataDegrades) {
  PoseRig rig;
  PoseContext ctx;
  ModelPose pose;
  struct Case {
    const char* what;
    void (*change)(PoseRig&, PoseContext&);
    int slot;
    uint8_t want;
  } cases[] = {
      {"no table", [](PoseRig&, PoseContext& c) { c.table = nullptr; }, 0, 0},
      {"no clip", [](PoseRig&, PoseContext& c) { c.tracks = nullptr; }, 0, 0},
      {"arm B without the clip", [](PoseRig&, PoseContext& c) { c.arm_b_tracks = nullptr; }, 64, 0},
      {"arm A mount without a matrix slot", [](PoseRig& r, PoseContext&) { r.table.graph_nodes[11].matrix = -1; }, 32,
       0},
      {"skipped subtree", [](PoseRig& r, PoseContext&) { r.table.graph_nodes[3].flags = kGraphSkipped; }, 1, 0},
      {"chain missing its tip", [](PoseRig& r, PoseContext&) { r.table.graph_nodes[5].children.clear(); }, 1, 0},
      {"one junction entry", [](PoseRig& r, PoseContext&) { r.table.graph_nodes[2].children = {0}; }, 64, 0},
  };
  for (const Case& k : cases) {
    PoseRig fresh;
    scene_pose_context_init(ctx, fresh.model, 28, 0, unit_matrix());
    k.change(fresh, ctx);
    scene_eval_model_pose(ctx, pose);
    EXPECT_EQ(pose.slot_flags[k.slot], k.want) << k.what;
  }
  // A node without a matrix slot writes no mount: arm A's weapon is not drawn.
  scene_pose_context_init(ctx, rig.model, 28, 0, unit_matrix());
  rig.table.graph_nodes[11].matrix = -1;
  scene_eval_model_pose(ctx, pose);
  EXPECT_EQ(pose.mount_flags[2], 0);
}

TEST(PoseWalk, CyclesAndIndicesPastTheListEnd) {
  // Each walk visits a node at most once; an index past the list ends its
  // branch. Without the guard these never return.
  PoseRig rig;
  auto& g = rig.table.graph_nodes;
  g[1].children.push_back(1);          // the body names itself
  g[1].children.push_back(0);          // and the root
  g[11].children = {11, 2, 1000, -3};  // arm A back into the junction, then past the end
  g[10].children = {7, 0};             // a right foot looping to the left chain
  ModelPose pose;
  PoseContext ctx;
  scene_pose_context_init(ctx, rig.model, 28, 0, unit_matrix());
  scene_eval_model_pose(ctx, pose);
  EXPECT_EQ(pose.slot_flags[0], 1);
  EXPECT_EQ(pose.slot_flags[3], 1);
  EXPECT_EQ(pose.slot_flags[6], 1);
  // A chain whose nodes point back at its start.
  g[5].children = {3};
  scene_eval_model_pose(ctx, pose);
  EXPECT_EQ(pose.slot_flags[0], 1);
}

TEST(PoseWalk, DeepGraphStopsAtTheStacksLastLevel) {
  // A chain of 80 plain nodes, each one level deeper and one unit further up:
  // nodes that would need a level past 63 stay unposed, and everything the
  // walk returns to afterwards still sits on the right matrix.
  FighterTable table;
  for (int i = 0; i < 80; ++i) {
    std::vector<int32_t> children;
    if (i + 1 < 80) children.push_back(i + 1);
    table.graph_nodes.push_back(pose_rig_node(0, 0, -1, {0, 1, 0}, i < 32 ? i : -1, children));
  }
  table.graph_nodes[0].children.push_back(80);  // a sibling walked after the deep chain
  table.graph_nodes.push_back(pose_rig_node(0, 0, -1, {5, 0, 0}, -1, {81}));
  table.graph_nodes.push_back(pose_rig_node(0, kGraphMount2, -1, {0, 0, 0}, 40, {}));
  MachineModel model;
  model.table = &table;
  model.leg_root = 0;
  model.leg_motions = pose_rig_motions({});
  PoseContext ctx;
  scene_pose_context_init(ctx, model, 28, 0, unit_matrix());
  ModelPose pose;
  scene_eval_model_pose(ctx, pose);
  for (int i = 0; i < 32; ++i) expect_point(at(pose.slots[i]), {0, static_cast<float>(i + 1), 0}, 0, "chain");
  EXPECT_EQ(pose.mount_flags[2], 1);
  expect_point(at(pose.mounts[2]), {5, 1, 0}, 0, "sibling after the deep chain");
}

TEST(PoseHierarchy, SeventySiblingsOnAMount) {
  // 70 children of node 0, then a grandchild under the last: every node sits
  // on its parent, none on a stale level.
  SlotModel model;
  model.nodes.resize(72);
  model.nodes[0].translation[2] = 1;
  for (int i = 1; i <= 70; ++i) {
    model.nodes[i].parent = 0;
    model.nodes[i].translation[0] = static_cast<float>(i);
    model.nodes[i].euler[2] = 0.01f * i;
  }
  model.nodes[71].parent = 70;
  model.nodes[71].translation[1] = 2;
  MatrixStack stack;
  stack.index = 0;
  mat4_translation(&stack.entries[0], 0, 10, 0);
  std::vector<Mat4> out(model.nodes.size(), unit_matrix());
  scene_eval_item_hierarchy(model, 0, stack, out);
  EXPECT_EQ(stack.index, 0);
  const glm::mat4 root = glm::translate(glm::mat4(1), glm::vec3(0, 10, 1));
  for (int i = 1; i <= 70; ++i) {
    const glm::mat4 g = glm::rotate(glm::translate(root, glm::vec3(i, 0, 0)), 0.01f * i, glm::vec3(0, 0, 1));
    for (int e = 0; e < 16; ++e) ASSERT_NEAR(out[i].m[e], glm::value_ptr(g)[e], 1e-4f) << i << " " << e;
  }
  const glm::mat4 g70 = glm::rotate(glm::translate(root, glm::vec3(70, 0, 0)), 0.7f, glm::vec3(0, 0, 1));
  const glm::vec4 p = g70 * glm::vec4(0, 2, 0, 1);
  expect_point(at(out[71]), {p.x, p.y, p.z}, 1e-4f, "grandchild");
}

TEST(PoseHierarchy, DeepChainKeepsPushesAndPopsPaired) {
  SlotModel model = pose_rig_model(70);
  MatrixStack stack;
  stack.index = 0;
  mat4_identity(&stack.entries[0]);
  std::vector<Mat4> out(model.nodes.size(), unit_matrix());
  scene_eval_item_hierarchy(model, 0, stack, out);
  EXPECT_EQ(stack.index, 0);
  for (int i = 0; i < 63; ++i) EXPECT_NEAR(out[i].m[13], 0.5f * (i + 1), 1e-5f) << i;
  for (int i = 63; i < 70; ++i) EXPECT_EQ(out[i].m[13], 0.0f) << i;  // unposed: stays identity
}

TEST(PoseDance, TimeWrapsIntoTheClip) {
  // One root channel tx whose value row k holds k: the root's x is the tick.
  DanceClip dance;
  dance.ticks = 44;
  dance.channels = {{3, 0, 3}, {1, 0, 0}};
  for (int k = 0; k <= 44; ++k) {
    dance.values.push_back(static_cast<float>(k));
    dance.values.push_back(1000.0f);  // not a root channel: ignored
  }
  PoseRig rig;
  struct Case {
    float time, x;
  } cases[] = {{-1, 43}, {44, 0}, {2.5f, 2.5f}, {-44.5f, 43.5f}, {88 + 10, 10}};
  for (const Case& c : cases) {
    PoseContext ctx;
    scene_pose_context_from_dance(ctx, dance, rig.model, c.time, unit_matrix());
    EXPECT_NEAR(ctx.root.m[12], c.x, 1e-4f) << c.time;
    EXPECT_EQ(ctx.tracks, &dance.legs_tracks);
    EXPECT_EQ(ctx.arm_a_tracks, &dance.arm_a_tracks);
  }
}

TEST(PoseDance, RootTurnsAboutZThenXThenY) {
  DanceClip dance;
  dance.ticks = 1;
  dance.channels = {{3, 0, 0}, {3, 0, 1}, {3, 0, 2}, {3, 0, 3}, {3, 0, 4}, {3, 0, 5}};
  dance.values = {0.3f, 0.5f, 0.7f, 1, 2, 3, 0.3f, 0.5f, 0.7f, 1, 2, 3};
  PoseRig rig;
  PoseContext ctx;
  Mat4 base;
  mat4_translation(&base, 0, 0, 10);
  scene_pose_context_from_dance(ctx, dance, rig.model, 0, base);
  glm::mat4 g = glm::translate(glm::mat4(1), glm::vec3(1, 2, 13));
  g = glm::rotate(g, 0.7f, glm::vec3(0, 0, 1));
  g = glm::rotate(g, 0.3f, glm::vec3(1, 0, 0));
  g = glm::rotate(g, 0.5f, glm::vec3(0, 1, 0));
  for (int e = 0; e < 16; ++e) EXPECT_NEAR(ctx.root.m[e], glm::value_ptr(g)[e], 1e-5f) << e;
}

TEST(PoseItems, BodyLegsWeaponsAndSticker) {
  PoseRig rig;
  PoseContext ctx;
  scene_pose_context_init(ctx, rig.model, 28, 0, unit_matrix());
  ModelPose pose;
  scene_eval_model_pose(ctx, pose);
  std::vector<DrawListEntry> entries;
  scene_build_model_items(rig.model, pose, {0, 0, 0}, entries, true);
  // Body 1 + legs 6 + arm A 2 + arm B 2, one part each, all in list 4.
  ASSERT_EQ(entries.size(), 11u);
  for (const DrawListEntry& e : entries) {
    EXPECT_EQ(e.list, 4);
    EXPECT_EQ(e.texture_override, 7);
  }
  EXPECT_EQ(entries[0].mesh, 10);
  // Legs node 2 takes slot 3 (the left foot) times its own local matrix,
  // half a unit along the foot's Y axis.
  const Mat4f& f = pose.slots[3];
  expect_point(at(entries[3].matrix), {f.m[12] + 0.5f * f.m[4], f.m[13] + 0.5f * f.m[5], f.m[14] + 0.5f * f.m[6]},
               1e-4f, "foot entry");
  EXPECT_NEAR(entries[3].depth, mat4_vec3_length(at(entries[3].matrix)), 1e-4f);

  // Without body and legs only the weapons; a block count of 3 on a weapon of
  // five nodes draws nodes 0..2 at the given matrices.
  rig.model.part_sets[kMachineArmA].models[0] = pose_rig_model(5);
  pose.block_counts[0] = 3;
  for (int j = 0; j < 3; ++j) pose.blocks[j].m[12] = 100.0f + j;
  entries.clear();
  scene_build_model_items(rig.model, pose, {0, 0, 0}, entries, false);
  ASSERT_EQ(entries.size(), 5u);  // arm A 3 + arm B 2
  EXPECT_NEAR(entries[2].matrix.m[12], 102.0f, 1e-5f);

  // The sticker hangs on mount 4 with the sticker texture and the colour.
  rig.model.sticker_set.models.push_back(pose_rig_model(1));
  rig.model.sticker_meshes.mesh_ids = {30};
  rig.model.sticker_texture = 9;
  entries.clear();
  scene_emit_attachment_items(rig.model, pose, 2, 0x400, 0x80FFFFFFu, entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].list, 2);
  EXPECT_EQ(entries[0].flags, 0x420u);
  EXPECT_EQ(entries[0].texture_override, 9);
  EXPECT_EQ(entries[0].colour, 0x80FFFFFFu);
  pose.mount_flags[4] = 0;
  entries.clear();
  scene_emit_attachment_items(rig.model, pose, 2, 0, 0, entries);
  EXPECT_TRUE(entries.empty());
}

}  // namespace

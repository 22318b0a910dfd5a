// Model pose evaluation: a MachineModel posed in floats for one clip at one
// clip time, and the pose turned into draw-list entries. Three steps, always
// in this order:
//   1. scene_pose_context_init (or scene_pose_context_from_dance for the
//      developer viewer's dance) picks the graph, the tracks, the time and
//      the root matrix;
//   2. scene_eval_model_pose walks the articulation graph from the leg root
//      on a matrix stack as deep as a MatrixStack: sampled channels, fixed
//      body poses, the caller's adjustments, one- and two-bone IK chains,
//      and the switch into the two arm graphs at a junction node;
//   3. scene_build_model_items and scene_emit_attachment_items turn the
//      ModelPose into entries for the body, the legs, the four weapons and
//      the sticker.
// During a fight the ModelPose comes from the fighter view instead, and
// only step 3 runs. This pose never feeds the simulation.
//
// Posing never fails. The graph comes from a table file: each walk visits a
// node at most once, an index at or past the node list ends that branch,
// and no walk pushes the stack past its last level, so a node that would
// need a deeper level stays unposed. Main thread only; the walk allocates
// nothing.
#pragma once
#include <cstdint>
#include <vector>

#include "src/battle/battle_view.h"
#include "src/battle/draw_lists.h"
#include "src/battle/machine_model.h"
#include "src/packs/pack_records.h"
#include "src/render/mat4.h"

// The motion of a node: one NodeChannels record per moving graph node.
using NodeChannelList = std::vector<MotionTrack>;

// Graph node types.
enum : int32_t {
  kGraphChainStart = 2,  // start of a one- or two-bone IK chain
  kGraphChainEnd = 4,    // end (tip) of a one-bone chain
  kGraphJunction = 7,    // switches into the arm graphs
};

// Graph node flag bits.
enum : uint32_t {
  kGraphRootMotion = 0x2,      // the whole flags word: x and z go to the root offsets
  kGraphBody = 0x4,            // yaw and roll adjustments; mount 4
  kGraphMount0 = 0x10,         // mount 0 (and +pi/2 about x with body class 1)
  kGraphMount1 = 0x20,         // mount 1 (likewise)
  kGraphMount2 = 0x40,         // mount 2
  kGraphMount3 = 0x80,         // mount 3
  kGraphPitchAdjust = 0x100,   // minus the pitch adjust, clamped to 0.4 rad
  kGraphPitchOffset = 0x200,   // minus the pitch offset
  kGraphFixedPoses = 0x1EC00,  // any of the fixed body pose bits
  kGraphSkipped = 0x20000,     // the node and its subtree are not posed
};

// Channel mask groups of a NodeChannels record.
enum : uint32_t {
  kChannelsRotation = 0x700,
  kChannelsTranslation = 0xE0,
};

// One channel of a dance. part: 0 legs, 1 arm_a, 2 arm_b, 3 root; track
// within the part (0 for the root); component 0 rx, 1 ry, 2 rz, 3 tx, 4 ty,
// 5 tz.
struct DanceChannel {
  int32_t part = 0;
  int32_t track = 0;
  int32_t component = 0;
};

// The developer viewer's dance: per-tick values for model parts and the
// root, with the three part track sets built from them. The viewer reads and
// builds it (src/app/dance.h); the scene draws fighter 0 from it.
struct DanceClip {
  int32_t ticks = 1;  // 1..60000
  std::vector<DanceChannel> channels;
  std::vector<float> values;  // tick-major: tick j channel k at j x channels + k, j = 0..ticks
  NodeChannelList legs_tracks, arm_a_tracks, arm_b_tracks;
  bool white = false;  // --dance-white: the white backdrop
};

struct PoseContext {
  const FighterTable* table = nullptr;  // null: nothing is posed
  int32_t root_node = -1;               // negative: nothing is posed
  int32_t arm_a_root = -1;
  int32_t arm_b_root = -1;
  const NodeChannelList* tracks = nullptr;
  const NodeChannelList* arm_a_tracks = nullptr;
  const NodeChannelList* arm_b_tracks = nullptr;
  const NodeChannelList* fixed_poses[7] = {};
  float time = 0;  // in the tracks' key time unit
  int32_t motion_state = 11;
  int32_t body_class = -1;
  int32_t leg_class = -1;
  float yaw_adjust = 0, roll_adjust = 0, pitch_adjust = 0, pitch_offset = 0;  // radians
  Mat4 root = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};             // model space to scene space
};

// The posed matrices in the renderer's matrix record and back.
Mat4 scene_pose_mat4(const Mat4f& m);
Mat4f scene_pose_mat4f(const Mat4& m);

// Clip `clip` of the model's motion sets at `time` under `root`.
PoseContext& scene_pose_context_init(PoseContext& ctx, const MachineModel& model, int32_t clip, float time,
                                     const Mat4& root);
// The dance at `time` (wrapped into [0, ticks)), its root channels applied
// to `base`, with the dance's own tracks in place of clip 28's.
PoseContext& scene_pose_context_from_dance(PoseContext& ctx, const DanceClip& clip, const MachineModel& model,
                                           float time, const Mat4& base);
// Overwrites `out` with the pose; the initial pose when there is nothing to
// walk.
void scene_eval_model_pose(const PoseContext& ctx, ModelPose& out);

// Appends list-4 entries for the body and legs (when `body_and_legs`) and
// the four weapons.
void scene_build_model_items(const MachineModel& model, const ModelPose& pose, const Vec3& eye,
                             std::vector<DrawListEntry>& entries, bool body_and_legs);
// Appends the sticker on mount 4 with `flags` | 0x20 and `colour`.
void scene_emit_attachment_items(const MachineModel& model, const ModelPose& pose, int32_t list, uint32_t flags,
                                 uint32_t colour, std::vector<DrawListEntry>& entries);

// Two-bone IK with the bones along local +X: upper joint, lower joint and
// tip for a target in scene space. The middle joint bends to the side the
// sign of `bend` picks; out of reach, at the start's origin or with a bone
// of length 0 the chain lies straight.
void scene_ik_tip_matrices(const Vec3& target, const Mat4& start, float a, float b, float bend, Mat4& upper,
                           Mat4& lower, Mat4& tip);
// One-bone IK: the bone aimed at the target and its tip.
void scene_aim_bone_matrices(const Vec3& target, const Mat4& start, float a, Mat4& upper, Mat4& tip);

// A model's node matrices on a mount: node i on the stack's top, then its
// later siblings on the same top and its children on its own matrix. Every
// node's own translate and rotate is included (no scale). Nodes the walk
// cannot reach, or that would need a deeper stack, keep what `out` held.
void scene_eval_item_hierarchy(const SlotModel& model, int32_t i, MatrixStack& stack, std::vector<Mat4>& out);

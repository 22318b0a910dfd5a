// Articulated pose: each step the articulation graph of a fighter's build is
// walked depth first from the legs' root at the fighter's position and
// heading. Each node samples its track of the current clip, adds the
// machine's own turns (body turn, lean, aim pitch, wheel roll), leg chains are
// solved by IK, weapon arms aim at their targets, and after a clip change the
// new frames cross-fade from last step's. The frames stored in the Fighter's
// pose (mounts, cockpit, hit point references, markers) are what combat, the
// camera and the presentation read.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct BattleData;
struct Fighter;
struct FighterBuild;
struct FighterPose;

// The inputs of one evaluation, taken from the Fighter.
struct PoseContext {
  const BattleData* data = nullptr;
  const FighterBuild* build = nullptr;
  int32_t clip = 0;
  Fixed phase = 0;
  int32_t state = 0;
  FixedVec3 pos;
  Angle heading = 0, body_turn = 0, aim_pitch = 0, roll = 0;
  Fixed lean = 0;  // radians
  Fixed part_times[3] = {};
  uint8_t on_ground = 0;
  Fixed blend = 0;  // weight of last step's pose
  Fixed arm_weight[2] = {};
  FixedVec3 arm_target[2];
};

// Graph node flags.
inline constexpr int32_t kNodeRootMotion = 2;  // the whole flags word
inline constexpr int32_t kNodeCockpit = 0x4;
inline constexpr int32_t kNodeFrame8 = 0x8;
inline constexpr int32_t kNodeMountA = 0x10, kNodeMountB = 0x20, kNodeMountC = 0x40, kNodeMountD = 0x80;
inline constexpr int32_t kNodeAimPitch = 0x100;
inline constexpr int32_t kNodeWheelRoll = 0x200;
inline constexpr int32_t kNodePartClips = 0x1EC00;
inline constexpr int32_t kNodeMarker = 0x20000;
// Graph node types.
inline constexpr int32_t kNodeLegChain = 2;
inline constexpr int32_t kNodeOneBone = 4;
inline constexpr int32_t kNodeArmSwitch = 7;

// Weight of last step's pose by pose_blend_step (1..20; 0 otherwise).
Fixed fighter_pose_blend_weight(int32_t blend_step);
void fighter_pose_context(PoseContext& out, const Fighter& f, const BattleData& data);
// Evaluates the whole pose. A build without a leg graph only clears the
// marker and block counts.
void fighter_eval_pose(const PoseContext& context, FighterPose& pose);

// p * X.M + X.t, each component one rounded sum, saturated, then a wrapping
// addition.
void sim_xform_point(FixedVec3& out, const FixedVec3& p, const FixedXform& x);
// Rounded length, saturated; 0 for the zero vector.
Fixed sim_vec3_length(const FixedVec3& v);

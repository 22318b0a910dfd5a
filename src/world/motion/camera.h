// Fighter camera points: each fighter carries its own camera in the World. A
// camera type chosen with the pad (0 cockpit, 1 chase, 2..4 fixed offsets, 5
// the stage's rail cameras, 40-step blends between them), view angles that
// follow the heading and aim, and the eye, target, shake and up vectors,
// all computed each step in fixed point. The presentation draws a seated
// fighter's view from these fields.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct BattleData;
struct Fighter;
struct StagePart;

inline constexpr int32_t kCameraCockpit = 0;
inline constexpr int32_t kCameraChase = 1;
inline constexpr int32_t kCameraStage = 5;
inline constexpr int32_t kCameraBlendSteps = 40;

// The type at once, no blend (fight set-up and scenes).
void fighter_camera_set(Fighter& f, int32_t type);
// The pad's camera requests: cockpit (only while fewer than two humans play)
// and chase by blends, the d-pad cycling 2 -> 3 -> 4 -> 5 at once.
void fighter_camera_mode_step(Fighter& f, bool few_humans);
// View angles and view_offset, then fighter_camera_update.
void fighter_view_step(Fighter& f, const BattleData& data, const StagePart& stage);
// Eye, target, shake and up of this step.
void fighter_camera_update(Fighter& f, const BattleData& data, const StagePart& stage);
// The stage shake's offset of the view; zero without a shake for this fighter.
FixedVec3 fighter_view_point(const Fighter& f, const StagePart& stage);
// The presentation's entry: 0 cockpit, 1 chase, others the fixed offsets.
void fighter_camera_point(Fighter& f, const BattleData& data, int32_t type, FixedVec3& eye, FixedVec3& target);
// As fighter_camera_point, with type 5 the stage cameras (seated fighters).
void fighter_camera_type_point(Fighter& f, const BattleData& data, const StagePart& stage, int32_t type, FixedVec3& eye,
                               FixedVec3& target);
void fighter_cockpit_point(const Fighter& f, const BattleData& data, FixedVec3& eye, FixedVec3& target);
void fighter_chase_point(const Fighter& f, const BattleData& data, FixedVec3& eye, FixedVec3& target);
void fighter_offset_point(const Fighter& f, int32_t type, FixedVec3& eye, FixedVec3& target);
// round(w * a) + round((1.0 - w) * b) per component.
void sim_point_lerp(FixedVec3& out, const FixedVec3& a, const FixedVec3& b, Fixed w);

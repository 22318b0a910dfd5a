// Clip sampling: keyframe curves at a 16.16 clip time (1.0 a world step).
// Curve kinds: 0 constant, 0x2000 step, 0x4000 linear, 0x6000 smooth (cubic
// ease, no tangents), 0x8000 / 0xA000 / 0xE000 a value and one tangent a key,
// 0xC000 a value and two tangents; any other code plays as 0xE000. Key 0 sits
// at frame 0 without a time entry; times past the last key extrapolate the
// last segment.
#pragma once
#include <cstdint>

#include "src/world/battle_data.h"
#include "src/world/fixed_math.h"

inline constexpr uint32_t kCurveConstant = 0;
inline constexpr uint32_t kCurveStep = 0x2000;
inline constexpr uint32_t kCurveLinear = 0x4000;
inline constexpr uint32_t kCurveSmooth = 0x6000;
inline constexpr uint32_t kCurveTangentOut = 0x8000;  // m1 scaled by t
inline constexpr uint32_t kCurveTangentIn = 0xA000;   // m1 scaled by t - 1
inline constexpr uint32_t kCurveTwoTangents = 0xC000;
inline constexpr uint32_t kCurveHermite = 0xE000;

// The curve's value at a 16.16 frame time; 0 for a curve not present.
Fixed sim_curve_eval(const FixedCurve& curve, Fixed time);
// A block clip's rotation (16.16 radians) as an angle truncated toward zero to
// a multiple of 0x10000, as weapon blocks store them.
Angle sim_block_angle(Fixed radians);

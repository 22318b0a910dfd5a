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

struct WeaponSlot;

inline constexpr uint32_t kCurveConstant = 0;
inline constexpr uint32_t kCurveStep = 0x2000;
inline constexpr uint32_t kCurveLinear = 0x4000;
inline constexpr uint32_t kCurveSmooth = 0x6000;
inline constexpr uint32_t kCurveTangentOut = 0x8000;  // m1 scaled by t
inline constexpr uint32_t kCurveTangentIn = 0xA000;   // m1 scaled by t - 1
inline constexpr uint32_t kCurveTwoTangents = 0xC000;
inline constexpr uint32_t kCurveHermite = 0xE000;

// Weapon block states (WeaponSlot::block_state and its requests).
inline constexpr int32_t kBlockClosed = 0;
inline constexpr int32_t kBlockOpening = 1;
inline constexpr int32_t kBlockMiddle = 2;
inline constexpr int32_t kBlockHeld = 3;
inline constexpr int32_t kBlockClosing = 4;
// Steps a block stays held open without a request before it closes.
inline constexpr Fixed kBlockHoldSteps = 89 * kFixedOne;

// The curve's value at a 16.16 frame time; 0 for a curve not present.
Fixed sim_curve_eval(const FixedCurve& curve, Fixed time);
// A block clip's rotation (16.16 radians) as an angle truncated toward zero to
// a multiple of 0x10000, as weapon blocks store them.
Angle sim_block_angle(Fixed radians);

// The translation and rotation angles of a graph node at a clip time: from
// the track's curves for the channel groups its flags animate (all three of
// a group when any is), else the node's rest values; without a track, rest.
void fighter_sample_track(const BuildGraphNode& node, const BuildMotionTrack* track, Fixed time, FixedVec3& t,
                          Angle r[3]);
// Plays the block's tracks at the slot's block_frame into the pose arrays of
// part nodes 1..count-1 (node 0 is never driven; a node without a track
// keeps last step's values), then advances the frame. True when the frame
// had reached the segment's end and the segment restarts.
bool fighter_block_channels(WeaponSlot& slot, const BuildWeaponBlock& block, FixedVec3 offsets[16],
                            FixedVec3 angles[16], int32_t count);
// One step of a weapon block's player: closed -> opening on a seated
// fighter's request 1 -> held open -> the middle segment on request 2 and
// back -> closing on request 4 or after 89 held steps -> closed. A block
// without a frame range plays once on request 2 and closes.
void fighter_block_play(WeaponSlot& slot, const BuildWeaponBlock& block, bool seated, FixedVec3 offsets[16],
                        FixedVec3 angles[16], int32_t count);

// The pose comparison's simulation side, in a file of its own: the
// simulation's pose inputs and the drawing's share one record name, so no
// single file can see both.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct BattleData;
struct FighterBuild;
struct FighterPose;

// One pose of the simulation's walk: its clip, time and pose parameter, the
// place and the turning variant (body turn, aim pitch, lean).
struct PoseCompareFixedInput {
  int32_t clip = 0;
  Fixed phase = 0;
  int32_t state = 0;
  FixedVec3 pos;
  Angle heading = 0;
  Angle body_turn = 0, aim_pitch = 0;
  Fixed lean = 0;
};

// Overwrites `pose` with the simulation's walk of `build` for `in`.
void pose_compare_fixed_walk(const BattleData& data, const FighterBuild& build, const PoseCompareFixedInput& in,
                             FighterPose& pose);

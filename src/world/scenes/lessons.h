// Lesson scenes: the exercises' progress, measured against the fighter as
// it stood before its slot scene ran.
// Least form: the step calls it at its place in the order; it does
// nothing yet and the issue that builds the rule grows it here.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct Fighter;
struct World;

// The fighter as the step found it before its slot scene ran.
struct FighterStepStart {
  Angle heading = 0;
  FixedVec3 pos;
  int32_t scene = 0;
  int32_t scene_phase = 0;
};

void fighter_lesson_progress(World& w, Fighter& f, const FighterStepStart& start);

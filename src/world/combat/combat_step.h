// Combat step: shots, hits and threat lists, and the stage's nearest-crate
// test.
// Least form: the step calls world_combat_step at its place in the order;
// it does nothing yet, and the nearest-crate test finds no crate (-1). The
// issue that builds the combat step grows both here.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct World;
struct StagePart;

void world_combat_step(World& w);
// The crate nearest the point within radius for the fighter, -1 none.
int32_t world_nearest_crate(const StagePart& stage, FixedVec3 point, int fighter, Fixed radius);

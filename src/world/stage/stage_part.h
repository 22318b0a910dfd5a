// Stage part: props, doors, flashes and shakes, with the supply craft.
// Least form: the step calls it at its place in the order; it does
// nothing yet and the issue that builds the rule grows it here.
#pragma once
#include <cstdint>

struct CollisionGrid;
struct StagePart;

void world_stage_step(StagePart& stage, int32_t& random, int64_t step, const CollisionGrid* grid);

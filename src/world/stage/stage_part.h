// Stage part: props, doors, flashes and shakes, with the supply craft.
// Least form: the step calls the stage step at its place in the order and
// the fight set-up calls the set-up; the step does nothing yet, the set-up
// only keeps the table and the set-up values, every stage object counts as
// idle, and the issue that builds the rules grows them here.
#pragma once
#include <cstdint>

struct CollisionGrid;
struct StagePart;
struct StageProps;
struct StageSetup;

void world_stage_step(StagePart& stage, int32_t& random, int64_t step, const CollisionGrid* grid);
void world_init_stage(StagePart& stage, const StageProps* table, const StageSetup& setup, int32_t& random);
// Whether stage object i (an entry point's marker) is at rest.
bool world_stage_object_idle(const StagePart& stage, int i);

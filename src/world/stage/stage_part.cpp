#include "src/world/stage/stage_part.h"

#include "src/world/stage.h"

void world_stage_step(StagePart&, int32_t&, int64_t, const CollisionGrid*) {}

void world_init_stage(StagePart& stage, const StageProps* table, const StageSetup& setup, int32_t&) {
  stage.table = table;
  stage.setup = setup;
  stage.present = 1;
}

bool world_stage_object_idle(const StagePart&, int) { return true; }

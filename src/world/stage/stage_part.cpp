#include "src/world/stage/stage_part.h"

void world_stage_step(StagePart&, int32_t&, int64_t, const CollisionGrid*) {}

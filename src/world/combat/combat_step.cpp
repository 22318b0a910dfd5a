#include "src/world/combat/combat_step.h"

void world_combat_step(World&) {}
int32_t world_nearest_crate(const StagePart&, FixedVec3, int, Fixed) { return -1; }

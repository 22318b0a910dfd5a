#include "src/world/combat/hits.h"

int32_t world_shot_hit_fighters(World&, int32_t, bool) { return -1; }
void world_beam_sweep_fighters(World&, int32_t, int32_t) {}
bool world_sweep_vs_sphere(const FixedVec3&, const FixedVec3&, const FixedVec3&, const FixedVec3&, Fixed, FixedVec3&) {
  return false;
}

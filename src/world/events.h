// The per-step event queues: what the presentation must show or play for a
// step. The world step empties them at its start; a full queue drops further
// events of the step silently.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct World;
struct StagePart;

// Queues a CombatEvent stamped with the World's step; the gaps stay untouched.
void world_push_combat_event(World& w, uint8_t kind, int32_t slot, int32_t value, const FixedVec3& pos, int32_t effect,
                             const FixedVec3& dir, int32_t extra_a, int32_t extra_b);
// Queues a StageEvent with step 0; the step stamps it at its end.
void world_push_stage_event(StagePart& s, uint8_t kind, const FixedVec3& pos, int32_t a, int32_t b, int32_t c);

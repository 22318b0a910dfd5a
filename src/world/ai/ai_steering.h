// AI steering: bearings, points on the ground and the target's elevation
// turned into the stick values the AiState holds, proportional inside a
// band and at full deflection beyond it.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct AiContext;

// Unit vector from the fighter's position toward its aim point.
FixedVec3 sim_ai_facing(const AiContext& c);
// Flags: bit 0 leaves look_y alone, bit 2 keeps the new strafe, bit 3 the
// new turn (otherwise the old values come back at the end).
void sim_ai_aim_at_target(AiContext& c, uint32_t keep);
void sim_ai_face_away(AiContext& c);
// 0 at the point (within 0.01), 1 when it lies ahead, 2 when behind.
int32_t sim_ai_steer_to_point(AiContext& c, const FixedVec3& p);

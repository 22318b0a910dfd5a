// Combat step: once a world step, every live shot is moved, tested against
// the stage grid, the supply craft and its crates, the stage props and the
// fighters, and turned into impacts, blasts and events; then the six threat
// lists are rebuilt. Runs only while the World holds battle data.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct PreparedShape;
struct Shot;
struct StagePart;
struct World;

void world_combat_step(World& w);
// The same with a PreparedShape for each of the stage's props, shared with
// the step's earlier prop tests (the props' shapes unchanged since).
void world_combat_step(World& w, PreparedShape* shapes);
// Impact of shot s by its weapon row's `impact` (which 0) or `impact_alt`
// (which 1): freed, turned into a blast or a lingering impact, or left
// flying, with its impact event.
void world_shot_impact(World& w, Shot& s, int which, const FixedMat3& frame, const FixedVec3& at, bool emit_effect,
                       const FixedVec3& normal, uint32_t surface);
// A blast of fighter f's mount 4 at a point (nothing on a full pool).
void world_spawn_blast(World& w, int32_t f, const FixedVec3& at);
// Segment a..b against the supply craft (0x80000) and the first intact crate
// it meets (0x100000), breaking what it hits; hit is the last hit point.
uint32_t world_shot_vs_targets(StagePart& stage, const FixedVec3& a, const FixedVec3& b, FixedVec3& hit);
// The crate nearest the point within radius that the fighter has not
// marked, -1 none.
int32_t world_nearest_crate(const StagePart& stage, FixedVec3 point, int fighter, Fixed radius);

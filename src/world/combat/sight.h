// Fighter sight: what every fighter sees. Once a step, after the combat step:
// each active fighter's aim point, its view of every other live fighter
// (distance, bearing, elevation, screen place, occlusion), the seen list,
// the target under the reticle box and who aims at whom, in the huds.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct Fighter;
struct World;

struct ProjectedPoint {
  Fixed x = 0, y = 0;  // 16.16 screen, -1.0..1.0 inside the view
  Fixed depth = -kFixedOne;
  bool in_front = false;  // beyond the near distance 0.1
};

// World to view through the fighter's camera: x right, y up, z ahead.
FixedXform fighter_view_transform(const Fighter& f);
// P through the world-to-view transform (x right, y up, z ahead) and the
// fight's projection scales.
ProjectedPoint sim_project_point(const FixedXform& view, const FixedVec3& p);
// An angle as 16.16 radians, read signed (-pi..pi), rounded halves away from zero.
Fixed sim_sight_radians(Angle a);
void world_update_sight(World& w);

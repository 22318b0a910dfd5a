// Shot hits on fighters: gun shots, beams and melee strikes meeting the
// fighters, and the beam's swept triangle.
// Least form: the combat step calls these at their places in its order; no
// shot meets a fighter yet (-1, no hit flag), the beam sweep touches nothing,
// and the issue that builds the hit rules grows them here.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct World;

// The slot of the fighter a gun shot or a beam's line hit, or -1; may shorten
// the shot and set bit 0 of its hit_flags.
int32_t world_shot_hit_fighters(World& w, int32_t shot, bool even);
// The beam's swept triangle against the fighters other than `except`.
void world_beam_sweep_fighters(World& w, int32_t shot, int32_t except);
// Whether triangle a, b, c touches the sphere (centre, radius); the contact point.
bool world_sweep_vs_sphere(const FixedVec3& a, const FixedVec3& b, const FixedVec3& c, const FixedVec3& centre,
                           Fixed radius, FixedVec3& out);

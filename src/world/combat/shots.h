// Shots: the pool of projectiles, beams, strikes and blasts, their launch
// from a muzzle frame and their flight, and the frame operations that shots,
// the pose walk and the weapon blocks share.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct Fighter;
struct Shot;
struct WeaponSlot;
struct World;

// Back to the free values: all zero but weapon and target, which are -1.
void world_free_shot(Shot& s);
// A free record of the pool, just reset, or -1 when all 1,024 are taken. The
// search starts at next_shot (a cursor outside 0..1024 starts at 0), takes
// the first free record in pool order modulo 1,024 and leaves the cursor one
// past it (1,024 after record 1,023); a full pool leaves the cursor alone.
int32_t world_claim_shot(World& w);
// Fills s for a shot of mount m of fighter f leaving from frame (rotation and
// muzzle point); draws from the random index for deliveries 0 and 2.
void world_shot_launch(World& w, const Fighter& f, const WeaponSlot& m, int32_t weapon_id, Shot& s,
                       const FixedXform& frame);
// One step of motion of a shot by its kind. A shot whose weapon id names no
// mount does not move (the combat step frees it).
void world_shot_fly(World& w, Shot& s);
// The blast radius of mount m's weapon with `steps_left` (16.16) of life:
// blast_radius_start for a new blast, growing linearly to blast_radius_end.
Fixed world_ramp_value(Fixed steps_left, const WeaponSlot& m);
// Length of a velocity (rounded root of its squared length, saturated).
Fixed sim_vec_length(const FixedVec3& v);

// Orientation whose rows are right, up and forward for a forward direction and
// an up hint (both any length): right = unit(up x forward), up = unit(forward
// x right), forward = unit(forward). A forward parallel to the hint gives zero
// rows 0 and 1; nothing fails.
void sim_frame_from_dir(FixedMat3& out, const FixedVec3& forward, const FixedVec3& up_hint);
// Unsigned angle between a and b, 0..2^31: parallel 0, perpendicular 2^30,
// opposite 2^31; 0 when either is zero.
Angle sim_vector_angle(const FixedVec3& a, const FixedVec3& b);

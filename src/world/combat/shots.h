// Shots: the pool of projectiles, beams, strikes and blasts, and the frame
// operations that shots, the pose walk and the weapon blocks share.
// Least form: only sim_frame_from_dir and sim_vector_angle, which the motion
// and pose rules need first; the shots issue grows the pool, the launch and
// the flight here.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

// Orientation whose rows are right, up and forward for a forward direction and
// an up hint (both any length): right = unit(up x forward), up = unit(forward
// x right), forward = unit(forward). A forward parallel to the hint gives zero
// rows 0 and 1; nothing fails.
void sim_frame_from_dir(FixedMat3& out, const FixedVec3& forward, const FixedVec3& up_hint);
// Unsigned angle between a and b, 0..2^31: parallel 0, perpendicular 2^30,
// opposite 2^31; 0 when either is zero.
Angle sim_vector_angle(const FixedVec3& a, const FixedVec3& b);

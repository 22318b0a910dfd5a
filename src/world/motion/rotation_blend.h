// Rotation blending: unit quaternions in 16.16 and the blend of two
// transforms, rotations by spherical interpolation and translations linearly.
// Every quotient rounds to nearest with halves away from zero and saturates,
// so blended poses are the same bits on every machine.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct FixedQuat {
  Fixed x = 0, y = 0, z = 0, w = kFixedOne;  // the identity
};

// The unit quaternion of a rotation matrix (row-vector convention).
void sim_quat_from_mat3(FixedQuat& out, const FixedMat3& m);
// p scaled to unit length; the zero quaternion gives the identity.
void sim_quat_normalize(FixedQuat& out, const FixedQuat& p);
// The matrix of a quaternion.
void sim_mat3_from_quat(FixedMat3& out, const FixedQuat& q);
// From a (t = 0) to b (t = 1.0). b is negated in place when it lies on the far
// side of a, so the blend takes the short way.
void sim_quat_slerp(FixedQuat& out, const FixedQuat& a, FixedQuat& b, Fixed t);
// Arcsine of a 16.16 value (clamped to -1..1) as an angle in -2^30..2^30.
Angle sim_asin(Fixed s);
// Between A (t = 0) and B (t = 1.0); out may be either input.
void sim_xform_blend(FixedXform& out, const FixedXform& a, const FixedXform& b, Fixed t);

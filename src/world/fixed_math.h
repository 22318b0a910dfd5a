// Fixed-point numbers of the battle simulation.
//
// Every value the simulation keeps is an integer: positions, lengths,
// velocities, matrix entries, sines and weights are 16.16 values (0x10000 is
// 1.0) and directions are 32-bit angles (2^32 a full turn, 0x40000000 a
// quarter, wrapping). A fight replays from its start snapshot and its inputs
// with the world hash compared every step, so every rounding, shift and
// saturation below is part of the contract: no floating point, and two builds
// give the same bits.
//
// Rounding rules the calls share:
//   a 16.16 product is formed exactly in 64 bits and shifted back by 16,
//   halves away from zero, then saturated to int32;
//   sums of products are summed exactly and rounded once;
//   products of three factors keep 48 fraction bits and round once by 32;
//   plain additions and subtractions wrap.
#pragma once
#include <cstdint>

using Fixed = int32_t;   // 16.16
using Angle = uint32_t;  // 2^32 a full turn; signed and unsigned readings are one angle

inline constexpr Fixed kFixedOne = 0x10000;
inline constexpr Angle kQuarterTurn = 0x40000000u;

struct FixedVec3 {
  Fixed x = 0, y = 0, z = 0;  // y is up
};

// Row order; rows are the images of the x, y and z unit vectors, and a
// vector v maps to v * M.
struct FixedMat3 {
  Fixed m[3][3] = {};
};

// A point p maps to p * M + t. Composing A then B: rotation A.M * B.M,
// translation A.t * B.M + B.t.
struct FixedXform {
  FixedMat3 rot;
  FixedVec3 t;
};

// 16.16 product of two 16.16 values, rounded halves away from zero, saturated.
Fixed sim_mul(Fixed a, Fixed b);
// 16.16 sine and cosine of an angle, in -0x10000..0x10000.
Fixed sim_sin(Angle angle);
Fixed sim_cos(Angle angle);
// a * b / c rounded to nearest and saturated; c == 0 gives 0x7FFFFFFF for a
// product >= 0 and -0x80000000 for a negative one.
int32_t sim_mul_div(int32_t a, int32_t b, int32_t c);
// Nearest integer to the square root of n (0 for 0).
uint64_t sim_isqrt_round(uint64_t n);
// The heading that points from the origin toward (dx, dz): turning (0, 0, 1)
// by it with sim_rotate_y points at (dx, 0, dz). 0 when both are 0. The
// half-turn and sign choices read the low 32 bits of dx and dz as signed, so
// the promise holds for differences of magnitude below 2^31.
Angle sim_atan2(int64_t dx, int64_t dz);
// v turned about +y by angle (+z toward +x). out may alias v.
void sim_rotate_y(FixedVec3& out, const FixedVec3& v, Angle angle);
// A * B (first A, then B). out may alias either input.
void sim_mat3_mul(FixedMat3& out, const FixedMat3& a, const FixedMat3& b);
// First A, then B. out may alias either input.
void sim_xform_compose(FixedXform& out, const FixedXform& a, const FixedXform& b);
// Rotation about x by x_angle, then about y by y_angle, then about z by z_angle.
void sim_mat3_from_euler(FixedMat3& out, Angle x_angle, Angle y_angle, Angle z_angle);
// 16.16 radians to an angle and back (64-bit products, halves away from zero).
// The way back reads the angle as signed, giving -pi..pi.
Angle sim_angle_from_radians(Fixed radians);
Fixed sim_radians_from_angle(Angle angle);

// Floor-then-round integer square root of s from the 1,024-entry start
// table, as the normalise uses it (0 for 0). sim_isqrt_round gives the same.
uint64_t sim_isqrt64(uint64_t s);
// (x, y, z) scaled to length (0x10000 = 1.0); the zero vector gives (0, 0, 0).
// The scaled sum of squares uses bit 60 or 61 as its top bit before the root.
// Unit results are not bounded by a self-dot of 65,536: normalising
// (-40, -40, 1) gives a vector whose self-dot is 65,537.
void sim_fixed_normalize(int32_t out[3], int64_t x, int64_t y, int64_t z, int32_t length);
// Look-at basis in the World's 3x4 layout: S.x, U.x, F.x, S.y, U.y, F.y,
// S.z, U.z, F.z, -(S.E), -(U.E), -(F.E) for side S, up U, forward F, eye E.
void sim_fixed_basis(int32_t out[12], const int32_t eye[3], const int32_t target[3], const int32_t up[3]);

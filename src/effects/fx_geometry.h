// What every effect shares to turn the World's numbers into scene floats:
// the effects' own random generator, the 16.16 and yaw conversions, and the
// matrix builders (the z mirror between World and scene coordinates, fixed
// transforms to Mat4, frames along a direction and turned to the camera).
//
// Scene coordinates: a World 16.16 vector (x, y, z) is (x, y, -z) x 2^-16.
#pragma once
#include <cstdint>

#include "src/render/mat4.h"
#include "src/world/fixed_math.h"

// ---- the effects random generator ----
// state = state x 214013 + 2531011 (mod 2^32); a draw is (state >> 16) & 0x7FFF.
// The state is the system's, an emitter's or a sprite's own; never the World's.

// Inline: every particle step draws several times.

// One draw, 0..32767.
inline int32_t effects_random(uint32_t& state) {
  state = state * 214013u + 2531011u;
  return static_cast<int32_t>((state >> 16) & 0x7FFFu);
}
// lo + (hi - lo) x draw / 32767, clamped to [lo, hi] (hi when above, lo when below).
inline float effects_random_between(uint32_t& state, float lo, float hi) {
  const float v = lo + (hi - lo) * (static_cast<float>(effects_random(state)) * 3.0518509e-5f);
  if (v > hi) return hi;
  if (v < lo) return lo;
  return v;
}
// draw x 2^-15 x scale: a float in [0, scale).
inline float effects_random_float(uint32_t& state, float scale) {
  return static_cast<float>(effects_random(state)) * (1.0f / 32768.0f) * scale;
}

// ---- conversions ----

// A 16.16 World vector in scene coordinates (z negated). Inline: the shot
// snapshot converts four of them for each of 1,024 slots every world step.
inline void fx_fixed_to_float(Vec3* out, const FixedVec3& v) {
  constexpr float k = 1.0f / 65536.0f;
  *out = {static_cast<float>(v.x) * k, static_cast<float>(v.y) * k, -static_cast<float>(v.z) * k};
}
// A World yaw (a quarter turn is 2^30) in radians, rounded to 1/65536 in
// 64-bit integers so that every build gives the same value.
float fx_yaw_to_radians(int32_t yaw);

// ---- matrix builders ----

// v turned by the one-axis rotation (mat4_rotation_x, _y or _z) of `angle`.
Vec3 fx_turned(const Vec3& v, float angle, void (*rotation)(Mat4*, float));
// (1, 0, 0) turned about x, then y, then z (radians): the forces' axes.
Vec3 fx_x_axis_turned(float ax, float ay, float az);

// The rotation by `angle` radians about `axis` (normalised here), column-major.
void fx_axis_rotation(Mat4* out, const Vec3& axis, float angle);
// The same transform seen through the z mirror: elements 2, 6, 8, 9 and 14 negated.
Mat4 fx_matrix_flip_z(const Mat4& m);
// The matrix whose columns are x, y, z and the translation t (w 1).
Mat4 fx_matrix_columns(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& t);
// The rows of a fixed transform as the columns of a Mat4 (times 2^-16), the
// translation as the fourth with w 1; no mirroring.
Mat4 fx_fixed_matrix_to_float(const FixedXform& x);
// An orthonormal frame whose y column runs along `d`. With `flatten` 1 the
// vertical part of d is cut to a tenth and d normalised (the caller's vector
// changes). The auxiliary axis is (0, 0, 1) when d.y squared is 0.9 or more,
// else (0, 1, 0). No translation.
void fx_matrix_from_direction(Mat4* out, Vec3& d, int32_t flatten);
// A frame at p whose z column points from the eye q to p, moved along its
// own axes by ox, oy and oz.
void fx_facing_matrix(Mat4* out, const Vec3& p, const Vec3& q, float ox, float oy, float oz);

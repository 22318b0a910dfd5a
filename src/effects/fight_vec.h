// Small vector helpers of the effects' arithmetic, inline because the
// per-fighter and per-shot steps run them for every point they place.
#pragma once
#include <cmath>

#include "src/render/mat4.h"

namespace fxv {

inline Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 mul(const Vec3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline float length(const Vec3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  Vec3 c;
  mat4_vec3_cross(&c, a, b);
  return c;
}
// The unit vector; a zero vector stays zero.
inline Vec3 unit(const Vec3& a) {
  Vec3 u;
  mat4_vec3_normalize(&u, a);
  return u;
}
inline Vec3 translation(const Mat4& m) { return {m.m[12], m.m[13], m.m[14]}; }
inline Mat4 without_translation(Mat4 m) {
  m.m[12] = m.m[13] = m.m[14] = 0.0f;
  return m;
}
inline Vec3 column(const Mat4& m, int c) { return {m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}; }
inline Vec3 point(const Mat4& m, const Vec3& p) {
  Vec3 out;
  mat4_project_point(&out, p, m);
  return out;
}
inline Vec3 turned(const Mat4& m, const Vec3& d) {
  Vec3 out;
  mat4_transform_dir(&out, d, m);
  return out;
}
// `second` applied after `first`.
inline Mat4 then(const Mat4& first, const Mat4& second) {
  Mat4 out;
  mat4_mul(&out, first, second);
  return out;
}

}  // namespace fxv

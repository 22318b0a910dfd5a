/*
 * Turns World fixed-point yaws and transforms into floats and builds the matrices that place
 * effects. Direction and facing frames come from cross products with a helper axis and share
 * fx_matrix_columns, which lays vectors out as matrix columns. The functions keep no state, but
 * fx_matrix_from_direction may rewrite the direction it is given.
 */
#include "src/effects/fx_geometry.h"

#include <bit>

#include <cmath>
#include <initializer_list>

float fx_yaw_to_radians(int32_t yaw) {
  // 105414357 / 2^40 is 2 pi / 2^32 x 65536 / 2^24 in fixed point: the
  // product is radians in 24.40, rounded half away from zero to 1/65536.
  constexpr int64_t k = 105414357;
  constexpr int64_t half = int64_t{1} << 39;
  const int64_t y = yaw;
  // Shifting a negative number right would round it down, so negative yaws are negated, rounded
  // and negated back, which keeps the result symmetric about 0. A quarter turn, 2^30, gives
  // 102943.7 steps, rounded to 102944, or about 1.5708 radians.
  const int64_t steps = y >= 0 ? (y * k + half) >> 40 : -((half - y * k) >> 40);
  return static_cast<float>(steps) / 65536.0f;
}

Vec3 fx_turned(const Vec3& v, float angle, void (*rotation)(Mat4*, float)) {
  Mat4 r;
  rotation(&r, angle);
  Vec3 out;
  mat4_transform_dir(&out, v, r);
  return out;
}

Vec3 fx_x_axis_turned(float ax, float ay, float az) {
  return fx_turned(fx_turned(fx_turned({1.0f, 0.0f, 0.0f}, ax, mat4_rotation_x), ay, mat4_rotation_y), az,
                   mat4_rotation_z);
}

void fx_axis_rotation(Mat4* out, const Vec3& axis, float angle) {
  Vec3 a;
  mat4_vec3_normalize(&a, axis);
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  const float x = a.x, y = a.y, z = a.z;
  *out = {{t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0.0f,  //
           t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0.0f,  //
           t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0.0f,  //
           0.0f, 0.0f, 0.0f, 1.0f}};
}

Mat4 fx_matrix_flip_z(const Mat4& m) {
  // Negation as a sign mask over the whole matrix: every emitted model pays
  // it, and the next step reads the matrix back in vectors.
  constexpr uint32_t n = 0x80000000u;
  // Element 10 keeps its sign: it lies in both the z row and the z column, so its two negations
  // cancel.
  static constexpr uint32_t kSigns[16] = {0, 0, n, 0, 0, 0, n, 0, n, n, 0, 0, 0, 0, n, 0};
  Mat4 r;
  for (int i = 0; i < 16; ++i) r.m[i] = std::bit_cast<float>(std::bit_cast<uint32_t>(m.m[i]) ^ kSigns[i]);
  return r;
}

Mat4 fx_matrix_columns(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& t) {
  return {{x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, z.x, z.y, z.z, 0.0f, t.x, t.y, t.z, 1.0f}};
}

Mat4 fx_fixed_matrix_to_float(const FixedXform& x) {
  constexpr float k = 1.0f / 65536.0f;
  Mat4 r;
  for (int c = 0; c < 3; ++c) {
    for (int e = 0; e < 3; ++e) r.m[4 * c + e] = static_cast<float>(x.rot.m[c][e]) * k;
    r.m[4 * c + 3] = 0.0f;
  }
  r.m[12] = static_cast<float>(x.t.x) * k;
  r.m[13] = static_cast<float>(x.t.y) * k;
  r.m[14] = static_cast<float>(x.t.z) * k;
  r.m[15] = 1.0f;
  return r;
}

namespace {

Vec3 unit_cross(const Vec3& a, const Vec3& b) {
  Vec3 c, u;
  mat4_vec3_cross(&c, a, b);
  mat4_vec3_normalize(&u, c);
  return u;
}

}  // namespace

void fx_matrix_from_direction(Mat4* out, Vec3& d, int32_t flatten) {
  // Taken before the flattening: straight up stays straight up after its y is cut and
  // renormalised, so it still needs the z axis as helper, since a cross product with a parallel
  // axis is zero.
  const float upright = d.y * d.y;
  if (flatten == 1) {
    d.y *= 0.1f;
    mat4_vec3_normalize(&d, d);
  }
  const Vec3 r = upright < 0.9f ? Vec3{0.0f, 1.0f, 0.0f} : Vec3{0.0f, 0.0f, 1.0f};
  const Vec3 z = unit_cross(r, d);
  const Vec3 x = unit_cross(d, z);
  Vec3 y;
  mat4_vec3_cross(&y, z, x);
  *out = fx_matrix_columns(x, y, z, {0.0f, 0.0f, 0.0f});
}

void fx_facing_matrix(Mat4* out, const Vec3& p, const Vec3& q, float ox, float oy, float oz) {
  Vec3 d, z;
  mat4_vec3_sub(&d, p, q);
  mat4_vec3_normalize(&z, d);
  Vec3 side;
  mat4_vec3_cross(&side, {0.0f, 1.0f, 0.0f}, d);
  Vec3 x;
  mat4_vec3_normalize(&x, side);
  // The lengths of d and side do not matter here, as unit_cross normalises the product.
  const Vec3 y = unit_cross(d, side);
  const Vec3 t = {p.x + ox * x.x + oy * y.x + oz * z.x, p.y + ox * x.y + oy * y.y + oz * z.y,
                  p.z + ox * x.z + oy * y.z + oz * z.z};
  *out = fx_matrix_columns(x, y, z, t);
}

// The effects' random generator against the C runtime's published LCG and
// float32 arithmetic (fx_model.py), the yaw and 16.16 conversions, and the
// matrix builders: the axis rotation against GLM's glm::rotate and scipy's
// Rotation, the z mirror, fixed transforms, direction and facing frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "src/effects/effects_system.h"
#include "src/effects/fx_geometry.h"
#include "tests/effects/fx_test_util.h"
#include "tests/world/model_dump.h"

namespace {

// The generator advances the state it is given by reference, so the five values hold only in this
// order and from the starting state 1.
TEST(FxRandom, PublishedSequenceFromOne) {
  uint32_t state = 1;
  for (int32_t want : {41, 18467, 6334, 26500, 19169}) EXPECT_EQ(effects_random(state), want);
}

// Each draw writes the state before and after it along with the inputs and the result, so the
// model can replay a single line without the ones before it. Floats go out as bit patterns, which
// keeps decimal rounding out of the comparison.
TEST(FxRandom, DrawsAgainstFloat32) {
  ModelDump dump("fx_model", "random", "effects");
  uint32_t state = 7;
  // The last two ranges are the edge cases: bounds in reverse order, and an empty range that can
  // only give 0. They are why the checks below use min and max instead of lo and hi.
  const float ranges[][2] = {{-1, 1}, {0, 3.1415927f}, {26, 45}, {0.2f, 1}, {5, -5}, {0, 0}};
  for (int i = 0; i < 600; ++i) {
    const float lo = ranges[i % 6][0], hi = ranges[i % 6][1];
    const uint32_t before = state;
    const float v = effects_random_between(state, lo, hi);
    EXPECT_GE(v, std::min(lo, hi));
    EXPECT_LE(v, std::max(lo, hi));
    dump.line("b", before, fx_bits(lo), fx_bits(hi), state, fx_bits(v));
    const uint32_t again = state;
    // The scale runs from 300 down to 300 / 7, about 42.9, on a cycle of 7 against the ranges'
    // cycle of 6, so a pairing repeats only after 42 draws. Here the upper end is excluded, while
    // a draw between two bounds may reach hi.
    const float scale = 300.0f / static_cast<float>(1 + i % 7);
    const float f = effects_random_float(state, scale);
    EXPECT_LT(f, scale);
    dump.line("f", again, fx_bits(scale), state, fx_bits(f));
  }
  // The ends: draw 32767 gives hi exactly, 0 gives lo.
  uint32_t top = 0;
  while (true) {
    // The trial draw advances a copy, so top still holds the state before the draw of 32767 and
    // the call after the loop makes that same draw.
    uint32_t s = top;
    if (effects_random(s) == 32767) break;
    ++top;
  }
  EXPECT_EQ(effects_random_between(top, 2.0f, 3.0f), 3.0f);
  EXPECT_EQ(dump.check(), 0);
}

TEST(FxConversions, YawToRadians) {
  struct Case {
    int32_t yaw;
    int32_t steps;  // radians x 65536
  } cases[] = {{0, 0},
               {0x40000000, 102944},  // a quarter turn: 1.5707964
               {-0x40000000, -102944},
               {861460594, 82591},  // exact rounding would give 82,592; the integer form holds
               {INT32_MIN, -205887},
               {INT32_MAX, 205887},
               {1, 0},
               {-1, 0}};
  // Scaling by 65536 only shifts the exponent and the step counts fit a float's 24-bit mantissa,
  // so exact equality is fair here.
  for (const Case& c : cases) EXPECT_EQ(fx_yaw_to_radians(c.yaw) * 65536.0f, static_cast<float>(c.steps)) << c.yaw;
  Vec3 v;
  // The conversion to a float vector also turns z around: 0x30000 is 3.0 and comes out as -3.0,
  // while x and y keep their signs.
  fx_fixed_to_float(&v, FixedVec3{0x18000, -0x8000, 0x30000});
  EXPECT_EQ(v.x, 1.5f);
  EXPECT_EQ(v.y, -0.5f);
  EXPECT_EQ(v.z, -3.0f);
}

TEST(FxGeometry, AxisRotationAgainstGlmAndScipy) {
  ModelDump dump("fx_model", "rotation", "effects");
  const Vec3 axes[] = {{0, 1, 0}, {1, 2, 3}, {-0.3f, 0.1f, 0.9f}, {5, 0, 0}};
  const float angles[] = {0.0f, 0.7f, -2.5f, 3.1415927f};
  for (const Vec3& axis : axes) {
    for (float angle : angles) {
      Mat4 m;
      fx_axis_rotation(&m, axis, angle);
      // GLM needs a unit axis, but the function under test gets the raw one, such as (5, 0, 0),
      // and so has to normalize it itself.
      const glm::mat4 g = glm::rotate(glm::mat4(1.0f), angle, glm::normalize(glm::vec3(axis.x, axis.y, axis.z)));
      const float* gm = glm::value_ptr(g);
      for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], gm[i], 2e-6f) << i;
      dump.line("r", fx_bits(axis.x), fx_bits(axis.y), fx_bits(axis.z), fx_bits(angle), fx_bits(m.m[0]),
                fx_bits(m.m[1]), fx_bits(m.m[2]), fx_bits(m.m[4]), fx_bits(m.m[5]), fx_bits(m.m[6]), fx_bits(m.m[8]),
                fx_bits(m.m[9]), fx_bits(m.m[10]));
    }
  }
  // The emitters' gravity: (0, -1, 0) turned about x, y, then z.
  EffectsPtr fx;
  std::string error;
  ASSERT_TRUE(fx_create(fx, error));
  fx->table.defs.resize(1);
  fx->table.effects.resize(1);
  fx->table.effects[0].emitters = {{0x2u, 0}};
  const float turns[][4] = {{0.3f, 0, 0, 9.8f}, {0, 0.5f, 1.2f, 30}, {1.1f, -0.4f, 2.0f, 900}, {0, 0, 0, -4}};
  for (const auto& t : turns) {
    // The row must be in the definition before the emitter starts, because the gravity is read
    // back from the started emitter.
    std::copy(t, t + 4, fx->table.defs[0].gravity);
    fx_start_fight(*fx, 0, 0);
    const FxEmitter* e = fx_pool_get(fx->pool, fx_pool_start_effect(fx->pool, 0, {}, {}));
    ASSERT_NE(e, nullptr);
    dump.line("g", fx_bits(t[0]), fx_bits(t[1]), fx_bits(t[2]), fx_bits(t[3]), fx_bits(e->gravity.x),
              fx_bits(e->gravity.y), fx_bits(e->gravity.z));
  }
  EXPECT_EQ(dump.check(), 0);
}

TEST(FxGeometry, MirrorAndFixedTransforms) {
  Mat4 m;
  // Distinct values without a zero make a swapped entry or a missed sign visible.
  for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i + 1);
  const Mat4 once = fx_matrix_flip_z(m);
  for (int i = 0; i < 16; ++i) {
    // Entry 10 lies in both the z row and the z column, so its two sign changes cancel; entry 11
    // keeps its sign too.
    const bool flipped = i == 2 || i == 6 || i == 8 || i == 9 || i == 14;
    EXPECT_EQ(once.m[i], flipped ? -m.m[i] : m.m[i]) << i;
  }
  const Mat4 twice = fx_matrix_flip_z(once);
  EXPECT_EQ(std::memcmp(&twice, &m, sizeof m), 0);

  FixedXform x;
  x.rot.m[0][0] = 0x10000;
  x.rot.m[0][1] = 0x8000;
  x.rot.m[2][2] = -0x20000;
  x.t = {0x30000, 0x4000, -0x10000};
  // Entry [r][c] of the rotation lands at index 4r + c and the translation at 12 to 14, so 0x8000
  // at [0][1] becomes 0.5 at index 1. Unlike the vector conversion above, z keeps its sign.
  const Mat4 f = fx_fixed_matrix_to_float(x);
  const float want[16] = {1, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, -2, 0, 3, 0.25f, -1, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f.m[i], want[i]) << i;
}

float dot(const Vec3& a, const float* b) { return a.x * b[0] + a.y * b[1] + a.z * b[2]; }

TEST(FxGeometry, DirectionAndFacingFrames) {
  // Near straight up the auxiliary axis is (0, 0, 1); the y column is d.
  struct Case {
    Vec3 d;
    int32_t flatten;
  } cases[] = {{{0.1f, 0.99f, 0.0f}, 0}, {{1, 0.2f, 0.3f}, 0}, {{0.6f, 0.8f, 0}, 1}, {{0, -1, 0}, 0}};
  for (const Case& c : cases) {
    // Flattening writes to the vector it is given, so the call gets a copy and u is taken from
    // that copy afterwards, to match what the matrix was built from.
    Vec3 d = c.d;
    Mat4 m;
    fx_matrix_from_direction(&m, d, c.flatten);
    Vec3 u;
    mat4_vec3_normalize(&u, d);
    EXPECT_NEAR(dot(u, &m.m[4]), 1.0f, 1e-5f);
    EXPECT_NEAR(dot({m.m[0], m.m[1], m.m[2]}, &m.m[8]), 0.0f, 1e-5f);
    EXPECT_NEAR(dot({m.m[0], m.m[1], m.m[2]}, &m.m[4]), 0.0f, 1e-5f);
    EXPECT_EQ(m.m[12], 0.0f);
    // Near upright Z = unit((0, 0, 1) x d) has no z; else unit((0, 1, 0) x d) has no y.
    EXPECT_NEAR(c.d.y * c.d.y >= 0.9f ? m.m[10] : m.m[9], 0.0f, 1e-6f);
  }
  Vec3 flat = {0.6f, 0.8f, 0};
  Mat4 m;
  fx_matrix_from_direction(&m, flat, 1);
  // Flattening cuts y to a tenth, 0.8 to 0.08, and then normalizes: 0.08 / 0.6053 is about 0.132.
  EXPECT_NEAR(flat.y, 0.08f / std::sqrt(0.36f + 0.0064f), 1e-6f);  // the caller's vector changes

  Mat4 f;
  fx_facing_matrix(&f, {0, 0, -5}, {0, 0, 5}, 1.0f, 0.0f, 2.0f);
  EXPECT_NEAR(f.m[10], -1.0f, 1e-6f);  // z points from the eye to p
  EXPECT_NEAR(f.m[5], 1.0f, 1e-6f);
  EXPECT_NEAR(f.m[12], f.m[0] * 1.0f, 1e-6f);
  // The last argument moves the origin along the frame's own z axis, which is (0, 0, -1) here: -5
  // + 2 x -1 = -7.
  EXPECT_NEAR(f.m[14], -5.0f - 2.0f, 1e-6f);
}

}  // namespace

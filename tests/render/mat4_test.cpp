// Matrix helpers against hand tables and against GLM.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "src/render/mat4.h"

namespace mat4_test {

// Compares raw storage index by index, so it passes only if Mat4 keeps its floats in GLM's
// column-major order, with column c, row r at c * 4 + r. The tolerance is absolute, so products
// and inverses, where rounding builds up, pass a larger eps.
void expect_near(const Mat4& a, const glm::mat4& g, float eps = 1e-5f) {
  const float* b = glm::value_ptr(g);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b[i], eps) << "element " << i;
}

// Each mat4_mul puts its second operand on the left, so the result is t * ry * rx * s: a point is
// scaled first and translated last. The determinant is 2 * 0.5 * 1.5 = 1.5 for any seed, which
// keeps the matrix invertible for the inverse check.
Mat4 sample(float seed) {
  Mat4 t, rx, ry, s, m1, m2, m;
  mat4_translation(&t, 1.5f * seed, -2.0f, 3.25f);
  mat4_rotation_x(&rx, 0.3f + seed);
  mat4_rotation_y(&ry, -1.1f * seed);
  mat4_scaling(&s, 2.0f, 0.5f, 1.5f);
  mat4_mul(&m1, s, rx);
  mat4_mul(&m2, m1, ry);
  mat4_mul(&m, m2, t);
  return m;
}

TEST(Mat4, ElementsFollowTheHandTables) {
  Mat4 m;
  mat4_rotation_x(&m, 0.5f);
  EXPECT_FLOAT_EQ(m.m[5], std::cos(0.5f));
  EXPECT_FLOAT_EQ(m.m[6], std::sin(0.5f));
  // Index 9 is column 2, row 1; its sign against index 6 fixes the direction of rotation.
  EXPECT_FLOAT_EQ(m.m[9], -std::sin(0.5f));
  mat4_rotation_y(&m, 0.5f);
  EXPECT_FLOAT_EQ(m.m[2], -std::sin(0.5f));
  EXPECT_FLOAT_EQ(m.m[8], std::sin(0.5f));
  mat4_rotation_z(&m, 0.5f);
  EXPECT_FLOAT_EQ(m.m[1], std::sin(0.5f));
  EXPECT_FLOAT_EQ(m.m[4], -std::sin(0.5f));
  mat4_translation(&m, 1, 2, 3);
  EXPECT_EQ(m.m[12], 1);
  EXPECT_EQ(m.m[13], 2);
  EXPECT_EQ(m.m[14], 3);
  EXPECT_EQ(m.m[15], 1);
}

TEST(Mat4, MatchesGlm) {
  const float a = 0.7f;
  Mat4 m;
  mat4_rotation_x(&m, a);
  expect_near(m, glm::rotate(glm::mat4(1), a, glm::vec3(1, 0, 0)));
  mat4_rotation_y(&m, a);
  expect_near(m, glm::rotate(glm::mat4(1), a, glm::vec3(0, 1, 0)));
  mat4_rotation_z(&m, a);
  expect_near(m, glm::rotate(glm::mat4(1), a, glm::vec3(0, 0, 1)));
  mat4_translation(&m, 1, -2, 3);
  expect_near(m, glm::translate(glm::mat4(1), glm::vec3(1, -2, 3)));
  // mat4_mul(out, a, b) is b x a.
  Mat4 x = sample(0.2f), y = sample(-0.9f), out;
  mat4_mul(&out, x, y);
  glm::mat4 gx = glm::make_mat4(x.m), gy = glm::make_mat4(y.m);
  expect_near(out, gy * gx, 1e-4f);
  Mat4 inv;
  mat4_inverse(&inv, x);
  expect_near(inv, glm::inverse(gx), 1e-4f);
  Vec3 p{0.5f, -1.0f, 2.0f}, q;
  mat4_project_point(&q, p, x);
  // The sample is affine, so g.w is 1 and the divide changes nothing here.
  glm::vec4 g = gx * glm::vec4(0.5f, -1.0f, 2.0f, 1.0f);
  EXPECT_NEAR(q.x, g.x / g.w, 1e-4f);
  EXPECT_NEAR(q.z, g.z / g.w, 1e-4f);
  Vec3 c;
  mat4_vec3_cross(&c, {1, 2, 3}, {-4, 5, 0.5f});
  glm::vec3 gc = glm::cross(glm::vec3(1, 2, 3), glm::vec3(-4, 5, 0.5f));
  EXPECT_FLOAT_EQ(c.x, gc.x);
  EXPECT_FLOAT_EQ(c.y, gc.y);
  EXPECT_FLOAT_EQ(c.z, gc.z);
}

TEST(Mat4, TranslationIsAppliedBeforeTheRotation) {
  Mat4 t, rz, m;
  mat4_translation(&t, 1, 0, 0);
  mat4_rotation_z(&rz, 1.5707963f);
  // This builds rz * t: the origin moves to (1, 0, 0), then the quarter turn takes it to (0, 1,
  // 0). Swapped operands would leave it at (1, 0, 0).
  mat4_mul(&m, t, rz);
  Vec3 out;
  mat4_project_point(&out, {0, 0, 0}, m);
  EXPECT_NEAR(out.x, 0.0f, 1e-6f);
  EXPECT_NEAR(out.y, 1.0f, 1e-6f);
}

TEST(Mat4, InverseEdgeCases) {
  Mat4 m, inv, id;
  mat4_identity(&id);
  mat4_translation(&m, 3, -4, 5);
  mat4_inverse(&inv, m);
  EXPECT_FLOAT_EQ(inv.m[12], -3);
  EXPECT_FLOAT_EQ(inv.m[13], 4);
  EXPECT_FLOAT_EQ(inv.m[14], -5);
  mat4_identity(&m);
  m.m[4] = m.m[5] = m.m[6] = m.m[7] = 0;  // column 1 is zero
  mat4_inverse(&inv, m);
  // A singular input must yield exactly the identity, hence no tolerance.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(inv.m[i], id.m[i]);
  mat4_scaling(&m, 1, 1e-21f, 1);  // best pivot below 1e-20: singular
  mat4_inverse(&inv, m);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(inv.m[i], id.m[i]);
  mat4_scaling(&m, 1, 1e-19f, 1);  // above the limit: inverted
  mat4_inverse(&inv, m);
  // Floats near 1e19 are about 1.1e12 apart, so this tolerance allows roughly nine steps.
  EXPECT_NEAR(inv.m[5], 1e19f, 1e13f);
}

TEST(Mat4, VectorsAndProjection) {
  Mat4 m;
  mat4_identity(&m);
  m.m[15] = 0;  // w' = 0 for the origin
  Vec3 out;
  // The bottom row is now all zero, so w' is 0 for this point too, and the coordinates must come
  // back undivided.
  mat4_project_point(&out, {2, 3, 4}, m);
  EXPECT_EQ(out.x, 2);
  EXPECT_EQ(out.y, 3);
  EXPECT_EQ(out.z, 4);
  Vec3 zero{0, 0, 0}, n;
  mat4_vec3_normalize(&n, zero);
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.y, 0);
  EXPECT_EQ(n.z, 0);
  mat4_vec3_normalize(&n, {3, 0, 4});
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(mat4_vec3_length({3, 0, 4}), 5.0f);
  Mat4 t;
  mat4_translation(&t, 9, 9, 9);
  // A direction ignores translation, so the offset of 9 must not show up.
  mat4_transform_dir(&n, {1, 2, 3}, t);
  EXPECT_EQ(n.x, 1);
  EXPECT_EQ(n.z, 3);
}

TEST(Mat4, StackDepthAndOrder) {
  MatrixStack s{};
  s.index = 0;
  mat4_stack_load_identity(&s);
  // Pushes past index 63 and pops below 0 must leave the index at its limit.
  for (int i = 0; i < 70; ++i) mat4_stack_push(&s);
  EXPECT_EQ(s.index, 63);
  for (int i = 0; i < 70; ++i) mat4_stack_pop(&s);
  EXPECT_EQ(s.index, 0);
  // Stack operations read from the outermost frame inwards.
  mat4_stack_translate(&s, 1, 0, 0);
  // The top becomes translation * rotation, so (1, 0, 0) turns to (0, 1, 0) and then shifts to (1,
  // 1, 0).
  mat4_stack_rotate_z(&s, 1.5707963f);
  Vec3 out;
  mat4_project_point(&out, {1, 0, 0}, *mat4_stack_top(&s));
  EXPECT_NEAR(out.x, 1.0f, 1e-6f);
  EXPECT_NEAR(out.y, 1.0f, 1e-6f);
  mat4_stack_push(&s);
  // The scale must touch only the pushed level; if it leaked through the pop, y would be 2.
  mat4_stack_scale(&s, 2, 2, 2);
  mat4_stack_pop(&s);
  mat4_project_point(&out, {1, 0, 0}, *mat4_stack_top(&s));
  EXPECT_NEAR(out.y, 1.0f, 1e-6f);
}

}  // namespace mat4_test

// The camera matrices and the node matrix against GLM.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "src/battle/draw_lists.h"
#include "src/battle/scene_frame.h"

namespace {

// Within `ulps` units in the last place, or `abs` of zero.
void expect_near_ulps(float got, float want, int ulps, float abs, const char* what, int i) {
  // Comes first because 0 and -0 are equal as floats while their bit patterns lie far apart. With
  // abs 0 this accepts equal values only.
  if (std::fabs(got - want) <= abs) return;
  // Read as integers, neighbouring floats of the same sign differ by 1, so the difference counts
  // units in the last place.
  const int32_t a = std::bit_cast<int32_t>(got), b = std::bit_cast<int32_t>(want);
  // Widened to 64 bits because patterns of opposite sign can differ by more than 32 bits hold.
  EXPECT_LE(std::abs(int64_t{a} - b), ulps) << what << " element " << i << ": " << got << " vs " << want;
}

TEST(CameraMatrices, ProjectionMatchesLeftHandedZeroToOne) {
  struct Case {
    float fov, aspect;
  } cases[] = {{52, 4.0f / 3}, {60, 16.0f / 9}, {30, 1}, {90, 0.5f}};
  for (const Case& c : cases) {
    CameraMatrices m;
    scene_camera_matrices(m, SceneView{}, 0, 0, c.aspect, c.fov, 0);
    const glm::mat4 g = glm::perspectiveLH_ZO(glm::radians(c.fov), c.aspect, 0.1f, 10000.0f);
    const float* want = glm::value_ptr(g);
    for (int i = 0; i < 16; ++i) {
      // The two depth terms depend on the near and far planes only, not on the case, so they are
      // held to fixed bits below: far / (far - near), about 1.00001, and -near times that, about
      // -0.100001.
      if (i == 10 || i == 14) continue;
      expect_near_ulps(m.projection.m[i], want[i], 1, 0, "projection", i);
    }
    EXPECT_EQ(std::bit_cast<uint32_t>(m.projection.m[10]), 0x3F800054u);
    EXPECT_EQ(std::bit_cast<uint32_t>(m.projection.m[14]), 0xBDCCCD52u);
    expect_near_ulps(m.projection.m[10], want[10], 1, 0, "projection", 10);
    expect_near_ulps(m.projection.m[14], want[14], 2, 0, "projection", 14);
  }
}

TEST(CameraMatrices, ViewIsLookAtWithTheDepthAxisForward) {
  struct Case {
    float eye[3], yaw, pitch;
  } cases[] = {{{0, 0, 0}, 0, 0}, {{10, -4, 3}, 0.7f, 0.3f}, {{-50, 20, 8}, -2.5f, -0.9f}, {{1, 2, 3}, 3.1f, 1.2f}};
  for (const Case& c : cases) {
    SceneView v;
    std::memcpy(v.camera.eye, c.eye, sizeof c.eye);
    CameraMatrices m;
    scene_camera_matrices(m, v, c.yaw, c.pitch, 1.333f, 52, 0);
    const glm::vec3 eye(c.eye[0], c.eye[1], c.eye[2]);
    // Yaw 0 and pitch 0 look along +z, and a positive pitch looks up. The cases keep the pitch
    // short of a quarter turn, where the direction would be parallel to the up vector and lookAt
    // would break down.
    const glm::vec3 f(std::sin(c.yaw) * std::cos(c.pitch), std::sin(c.pitch), std::cos(c.yaw) * std::cos(c.pitch));
    glm::mat4 g = glm::lookAtRH(eye, eye + f, glm::vec3(0, 1, 0));
    // Makes depth grow ahead of the eye. lookAtLH is no substitute, since it would reverse the
    // first row as well.
    for (int col = 0; col < 4; ++col) g[col][2] = -g[col][2];  // the third row
    const float* want = glm::value_ptr(g);
    // GLM rebuilds the direction from eye + f - eye, which costs it a few ulps
    // of the eye in the translation.
    for (int i = 0; i < 16; ++i) {
      const float tol = i >= 12 ? 2e-6f * 64 : 2e-5f;
      EXPECT_NEAR(m.view.m[i], want[i], tol * std::max(1.0f, std::fabs(want[i]))) << i;
    }
    EXPECT_EQ(m.eye.x, c.eye[0]);
    EXPECT_EQ(m.eye.z, c.eye[2]);
  }
}

TEST(CameraMatrices, RollTurnsTheViewAboutItsAxis) {
  SceneView v;
  v.camera.eye[0] = 3;
  CameraMatrices flat, rolled;
  scene_camera_matrices(flat, v, 0.4f, 0.1f, 1, 52, 0);
  scene_camera_matrices(rolled, v, 0.4f, 0.1f, 1, 52, 0.5f);
  // Multiplied from the left, the roll acts after the view transform, about the view's own depth
  // axis. The eye at x = 3 gives a translation, so that column is tested too.
  glm::mat4 want = glm::rotate(glm::mat4(1), 0.5f, glm::vec3(0, 0, 1)) * glm::make_mat4(flat.view.m);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(rolled.view.m[i], glm::value_ptr(want)[i], 1e-5f) << i;
}

TEST(NodeMatrix, TranslateRotateZYXScale) {
  ModelNode n;
  const float t[3] = {4, -2, 7}, e[3] = {0.3f, -1.1f, 2.2f}, s[3] = {2, 0.5f, 3};
  std::memcpy(n.translation, t, sizeof t);
  std::memcpy(n.euler, e, sizeof e);
  std::memcpy(n.scale, s, sizeof s);
  // Each GLM call multiplies on the right, so the last one acts first on a point: scale, then x, y
  // and z, then translation. Uneven scales and three different angles make a swapped order show.
  glm::mat4 g = glm::translate(glm::mat4(1), glm::vec3(t[0], t[1], t[2]));
  g = glm::rotate(g, e[2], glm::vec3(0, 0, 1));
  g = glm::rotate(g, e[1], glm::vec3(0, 1, 0));
  g = glm::rotate(g, e[0], glm::vec3(1, 0, 0));
  g = glm::scale(g, glm::vec3(s[0], s[1], s[2]));
  const Mat4 m = scene_node_local_matrix(n);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], glm::value_ptr(g)[i], 1e-5f) << i;
}

}  // namespace

// The frame helpers that shots, pose and weapon blocks share.
#include <gtest/gtest.h>

#include "src/world/combat/shots.h"

namespace shots_frames_test {

constexpr Fixed kOne = kFixedOne;

TEST(ShotFrames, VectorAngle) {
  struct Case {
    FixedVec3 a, b;
    Angle angle;
  } cases[] = {
      {{kOne, 0, 0}, {0, kOne, 0}, 0x40000000u},
      {{-kOne, 0, 0}, {kOne, 0, 0}, 0x80000000u},
      {{1, 0, 0}, {5, 0, 0}, 0},
      {{0, 0, 0}, {kOne, 0, 0}, 0},
      {{kOne, kOne, 0}, {kOne, 0, 0}, 0x20000000u},
      {{kOne, 0, 0}, {-kOne, kOne, 0}, 0x60000000u},
      // Wide vectors: the cross product is brought below 2^30 first and the
      // dot product with it, by the same shift.
      {{INT32_MAX, 0, 0}, {0, 0, INT32_MIN}, 0x40000000u},
      {{INT32_MAX, INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MAX, INT32_MAX}, 0},
      {{INT32_MIN, INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX, INT32_MAX}, 0x80000000u},
  };
  for (const Case& c : cases) EXPECT_EQ(sim_vector_angle(c.a, c.b), c.angle) << c.a.x << " " << c.b.x;
}

TEST(ShotFrames, FrameFromDirection) {
  FixedMat3 m;
  sim_frame_from_dir(m, FixedVec3{0, 0, 5 * kOne}, FixedVec3{0, kOne, 0});
  const Fixed want[3][3] = {{kOne, 0, 0}, {0, kOne, 0}, {0, 0, kOne}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m.m[i][j], want[i][j]);
  // Looking along +x with y up: right is -z.
  sim_frame_from_dir(m, FixedVec3{3 * kOne, 0, 0}, FixedVec3{0, kOne, 0});
  EXPECT_EQ(m.m[0][2], -kOne);
  EXPECT_EQ(m.m[1][1], kOne);
  EXPECT_EQ(m.m[2][0], kOne);
  // Parallel to the hint: zero right and up rows, a unit forward.
  sim_frame_from_dir(m, FixedVec3{0, 7, 0}, FixedVec3{0, kOne, 0});
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(m.m[0][j], 0);
    EXPECT_EQ(m.m[1][j], 0);
  }
  EXPECT_EQ(m.m[2][1], kOne);
  // A far target: the cross products are scaled down before normalising.
  sim_frame_from_dir(m, FixedVec3{INT32_MAX, 0, INT32_MAX}, FixedVec3{0, kOne, 0});
  EXPECT_EQ(m.m[2][0], 46341);
  EXPECT_EQ(m.m[0][0], 46341);
  EXPECT_EQ(m.m[0][2], -46341);
  EXPECT_EQ(m.m[1][1], kOne);
}

}  // namespace shots_frames_test

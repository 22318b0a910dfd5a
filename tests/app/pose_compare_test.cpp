// The pose comparison's leg IK measurement and its report without a rig.
#include "src/app/pose_compare.h"

#include <gtest/gtest.h>

#include <string>

#include "src/battle/machine_model.h"
#include "src/battle/model_pose.h"
#include "src/render/mat4.h"
#include "src/world/battle_data.h"
#include "tests/fixtures/printed.h"

namespace pose_compare_test {

using fixtures::printed;

// The drawing's solver with the bend side flipped: the knee on the other
// side of the hip-to-foot line.
void bent_the_wrong_way(const Vec3& target, float a, float b, Vec3& knee, Vec3& foot) {
  const Mat4 identity = mat4_identity();
  Mat4 upper, lower, tip;
  scene_ik_tip_matrices(target, identity, a, b, -1.0f, upper, lower, tip);
  mat4_get_translation(&knee, lower);
  mat4_get_translation(&foot, tip);
}

TEST(PoseCompareLegs, BothSolversStayCloseToTheDoublesOverEveryReach) {
  PoseCompareLegErrors e;
  const std::string out = printed([&](std::FILE* f) { e = pose_compare_legs(f); });
  EXPECT_EQ(e.samples, 4001);
  EXPECT_EQ(e.near_samples, 3889);  // 2.1 itself falls in the far range
  EXPECT_EQ(out.rfind("pose-compare IK against doubles (reference legs): reach under 2.1 fixed ", 0), 0u) << out;
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
  // 16.16 rounding and single precision: far below a thousandth of a unit
  // while the knee is well bent; near straight the knee angle is ill
  // conditioned, so both drift more there.
  for (double v : {e.fixed_near, e.float_near}) {
    EXPECT_GT(v, 0.0);
    EXPECT_LT(v, 1e-3);
  }
  for (double v : {e.fixed_far, e.float_far}) EXPECT_LT(v, 0.05);
}

TEST(PoseCompareLegs, AFloatSolverBentTheWrongWayShowsInItsMaximum) {
  PoseCompareLegErrors right, wrong;
  printed([&](std::FILE* f) { right = pose_compare_legs(f); });
  printed([&](std::FILE* f) { wrong = pose_compare_legs(f, bent_the_wrong_way); });
  EXPECT_DOUBLE_EQ(wrong.fixed_near, right.fixed_near);
  // At a reach of 1 the knee sits about 0.9 units off the line each way.
  EXPECT_GT(wrong.float_near, 1.0);
  EXPECT_GT(wrong.float_near, 1000 * right.float_near);
}

TEST(PoseCompare, WithoutARigTheIkLineIsFollowedByTheNoRigLine) {
  const MachineModel empty;
  const BattleData data;
  for (const BattleData* d : {static_cast<const BattleData*>(nullptr), &data}) {
    const std::string out = printed([&](std::FILE* f) { pose_compare(empty, d, 3, f); });
    const size_t line = out.find('\n');
    ASSERT_NE(line, std::string::npos) << out;
    EXPECT_EQ(out.rfind("pose-compare IK against doubles", 0), 0u) << out;
    EXPECT_EQ(out.substr(line + 1), "pose-compare: no rig for build 3\n");
  }
}

}  // namespace pose_compare_test

// Leg IK: the fixed cases, then random legs (lengths to 10.0) against a
// float solver (leg_ik_model.py): knee and foot within 1/1024 unit.
#include <gtest/gtest.h>

#include <cstdint>

#include "src/world/fixed_math.h"
#include "src/world/motion/leg_ik.h"
#include "tests/world/fixed_math_inputs.h"
#include "tests/world/model_dump.h"

namespace leg_ik_test {

// Checks the two-bone leg solver from its parts upwards: first the triangle formula, then the
// aiming step, then whole legs that are folded, straight, too short or bent to either side. The
// solver takes a target, a hip frame, two bone lengths and a bend flag, and fills hip, knee and
// foot frames whose x axes run along the bones. The last test writes random legs and their results
// to a dump, which is then checked against the float solver.
constexpr Fixed kOne = kFixedOne;

FixedXform frame_at(Angle x, Angle y, Angle z, FixedVec3 t) {
  FixedXform f;
  sim_mat3_from_euler(f.rot, x, y, z);
  f.t = t;
  return f;
}

TEST(LegIk, LawOfCosines) {
  // The angle lies opposite side c. For 1, 1, 0.5 its cosine is (1 + 1 - 0.25) / 2 = 0.875, or
  // 57,344. Sides that make no triangle clamp to cosine 1 or -1 with sine 0.
  struct Case {
    Fixed a, b, c, cos, sin;
  } cases[] = {
      {kOne, kOne, kOne, 32768, 56756}, {3 * kOne, 4 * kOne, 5 * kOne, 0, kOne}, {kOne, kOne, kOne / 2, 57344, 31727},
      {kOne, 3 * kOne, kOne, kOne, 0},   // c shorter than b - a: folded
      {kOne, kOne, 0, kOne, 0},          // folded
      {kOne, kOne, 3 * kOne, -kOne, 0},  // too long: straight
      {0, kOne, kOne, kOne, 0},          // a side of 0
      {kOne, kOne, 2 * kOne, -kOne, 0},  // exactly flat
  };
  for (const Case& c : cases) {
    // The starting 7 is no expected answer, so an output left unwritten fails.
    Fixed cs = 7, sn = 7;
    sim_law_of_cosines(c.a, c.b, c.c, cs, sn);
    EXPECT_EQ(cs, c.cos) << c.a << " " << c.b << " " << c.c;
    EXPECT_EQ(sn, c.sin) << c.a << " " << c.b << " " << c.c;
  }
}

TEST(LegIk, AimAlongXKeepsTheRotation) {
  const FixedXform f = frame_at(0x10000000u, 0x20000000u, 0x30000000u, FixedVec3{kOne, 2 * kOne, 3 * kOne});
  // Row 0 is the frame's x axis at length 1.0, so five times it is a point 5.0 away, and aiming
  // there should change nothing beyond rounding.
  const FixedVec3 target{f.t.x + 5 * f.rot.m[0][0], f.t.y + 5 * f.rot.m[0][1], f.t.z + 5 * f.rot.m[0][2]};
  FixedXform out;
  const Fixed dist = fighter_aim_frame(target, f, out);
  EXPECT_NEAR(dist, 5 * kOne, 2);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(out.rot.m[i][j], f.rot.m[i][j], 2);
  EXPECT_EQ(out.t.x, f.t.x);
}

TEST(LegIk, TargetAtHipOriginFoldsTheKnee) {
  const FixedXform hip = frame_at(0, 0, 0, FixedVec3{kOne, kOne, kOne});
  FixedXform h, k, f;
  fighter_solve_two_bone_ik(hip.t, hip, 2 * kOne, 2 * kOne, 0, h, k, f);
  // Reachable branch, hip cosine 1.0 and a knee folded back: the foot comes
  // home to the hip.
  EXPECT_EQ(h.rot.m[0][0], kOne);
  // The thigh runs from x = 1 to 3 and the shin comes back by 2, so the foot ends at 1.
  EXPECT_EQ(k.t.x, 3 * kOne);
  EXPECT_EQ(f.t.x, kOne);
  EXPECT_EQ(f.t.y, kOne);
}

TEST(LegIk, TargetAtFullReachIsStraight) {
  const FixedXform hip = frame_at(0, 0, 0, FixedVec3{});
  FixedXform h, k, f;
  fighter_solve_two_bone_ik(FixedVec3{0, -5 * kOne, 0}, hip, 2 * kOne, 3 * kOne, 0, h, k, f);
  // Thigh and shin add up to the distance, 2 + 3 = 5, so the knee lies on the line to the target,
  // 2.0 down.
  EXPECT_EQ(k.t.x, 0);
  EXPECT_EQ(k.t.y, -2 * kOne);
  EXPECT_EQ(f.t.y, -5 * kOne);
  // Far out of reach the leg stays straight and falls short.
  fighter_solve_two_bone_ik(FixedVec3{9 * kOne, 0, 0}, hip, 2 * kOne, 3 * kOne, 1, h, k, f);
  EXPECT_EQ(f.t.x, 5 * kOne);
  EXPECT_EQ(f.t.y, 0);
}

TEST(LegIk, BendChoosesTheKneeSide) {
  const FixedXform hip = frame_at(0, 0, 0, FixedVec3{});
  FixedXform h, k0, k1, f;
  fighter_solve_two_bone_ik(FixedVec3{3 * kOne, 0, 0}, hip, 2 * kOne, 2 * kOne, 0, h, k0, f);
  fighter_solve_two_bone_ik(FixedVec3{3 * kOne, 0, 0}, hip, 2 * kOne, 2 * kOne, 1, h, k1, f);
  // The hip cosine is (4 + 9 - 4) / (2 x 2 x 3) = 0.75, so the knee sits at x = 1.5 and about 1.32
  // to the side. The flag flips only that side.
  EXPECT_GT(k0.t.y, kOne);
  EXPECT_EQ(k1.t.y, -k0.t.y);
  EXPECT_EQ(k0.t.x, k1.t.x);
}

TEST(LegIk, AgainstFloatSolver) {
  ModelDump d("leg_ik_model", "ik");
  FixedMathInputs in;
  auto coord = [&in](int range) {
    return static_cast<Fixed>(static_cast<int64_t>(in.next() % (2 * range + 1)) - range);
  };
  for (int i = 0; i < 5000; ++i) {
    const FixedXform hip =
        frame_at(static_cast<Angle>(in.next()), static_cast<Angle>(in.next()), static_cast<Angle>(in.next()),
                 FixedVec3{coord(10 * kOne), coord(10 * kOne), coord(10 * kOne)});
    const Fixed thigh = kOne / 2 + static_cast<Fixed>(in.next() % (19 * kOne / 2));
    const Fixed shin = kOne / 2 + static_cast<Fixed>(in.next() % (19 * kOne / 2));
    // Each axis may stray by 1.25 times the leg's length, so both reachable and unreachable
    // targets turn up.
    const Fixed reach = 5 * (thigh + shin) / 4;
    const FixedVec3 target{hip.t.x + coord(reach), hip.t.y + coord(reach), hip.t.z + coord(reach)};
    const auto bend = static_cast<uint8_t>(in.next() & 1);
    FixedXform h, k, f;
    fighter_solve_two_bone_ik(target, hip, thigh, shin, bend, h, k, f);
    const FixedMat3& m = hip.rot;
    // The rounded matrix is dumped rather than the angles, so the float solver starts from the
    // same hip frame.
    d.line(m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], m.m[2][0], m.m[2][1], m.m[2][2], hip.t.x,
           hip.t.y, hip.t.z, target.x, target.y, target.z, thigh, shin, int{bend}, k.t.x, k.t.y, k.t.z, f.t.x, f.t.y,
           f.t.z);
  }
  EXPECT_EQ(d.check(), 0);
}

}  // namespace leg_ik_test

// Rotation blending: the fixed cases, then 10,000 random pairs against
// scipy's Rotation and Slerp (rotation_model.py), within 2 units.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "src/world/fixed_math.h"
#include "src/world/motion/rotation_blend.h"
#include "tests/world/fixed_math_inputs.h"
#include "tests/world/model_dump.h"

namespace rotation_blend_test {

constexpr Fixed kOne = kFixedOne;

// The arguments run row by row: k = 5 lands in row 1, column 2.
FixedMat3 rows(Fixed a, Fixed b, Fixed c, Fixed d, Fixed e, Fixed f, Fixed g, Fixed h, Fixed i) {
  FixedMat3 m;
  const Fixed v[9] = {a, b, c, d, e, f, g, h, i};
  for (int k = 0; k < 9; ++k) m.m[k / 3][k % 3] = v[k];
  return m;
}

// Compares exactly and by sign, so q and -q, which stand for the same rotation, count as
// different.
void expect_quat(const FixedQuat& q, Fixed x, Fixed y, Fixed z, Fixed w) {
  EXPECT_EQ(q.x, x);
  EXPECT_EQ(q.y, y);
  EXPECT_EQ(q.z, z);
  EXPECT_EQ(q.w, w);
}

void expect_mat(const FixedMat3& a, const FixedMat3& b) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(a.m[i][j], b.m[i][j]) << i << "," << j;
}

TEST(RotationBlend, IdentityQuarterAndHalfTurns) {
  FixedQuat q;
  const FixedMat3 identity = rows(kOne, 0, 0, 0, kOne, 0, 0, 0, kOne);
  sim_quat_from_mat3(q, identity);
  expect_quat(q, 0, 0, 0, kOne);
  FixedMat3 m;
  sim_mat3_from_quat(m, FixedQuat{});
  expect_mat(m, identity);

  // A quarter turn has a half angle of 45 degrees, whose sine and cosine are 0.70711, or 46341 in
  // units of 1/65536.
  const FixedMat3 quarter_y = rows(0, 0, -kOne, 0, kOne, 0, kOne, 0, 0);
  sim_quat_from_mat3(q, quarter_y);
  expect_quat(q, 0, 46341, 0, 46341);
  FixedQuat n;
  sim_quat_normalize(n, q);
  expect_quat(n, 0, 46341, 0, 46341);
  sim_mat3_from_quat(m, q);
  expect_mat(m, quarter_y);

  // A half turn about x has trace 1 - 1 - 1 = -1, which makes w zero. The conversion can't divide
  // by w here and has to start from the largest diagonal element.
  sim_quat_from_mat3(q, rows(kOne, 0, 0, 0, -kOne, 0, 0, 0, -kOne));
  expect_quat(q, kOne, 0, 0, 0);
}

TEST(RotationBlend, NormalizeZeroGivesIdentity) {
  FixedQuat q;
  // There is no length to divide by, so the result is defined as the identity.
  sim_quat_normalize(q, FixedQuat{0, 0, 0, 0});
  expect_quat(q, 0, 0, 0, kOne);
  // Components far past unit length stay exact rather than wrapping.
  sim_quat_normalize(q, FixedQuat{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX});
  // Four equal components normalise to 1/2 each. The sum of their squares is 2^64 - 2^34 + 4,
  // which is too large for a signed 64-bit integer.
  expect_quat(q, 32768, 32768, 32768, 32768);
}

TEST(RotationBlend, Arcsine) {
  // Angles count 2^32 to the turn, so 0x40000000 is a quarter turn. Inputs beyond one in either
  // direction are clamped. An exact 30 degrees would be 357913941; the expected 357913906 pins the
  // function's own approximation, so a more accurate arcsine would fail here.
  struct Case {
    Fixed s;
    Angle a;
  } cases[] = {{0, 0},
               {kOne, 0x40000000u},
               {-kOne, 0xC0000000u},
               {32768, 357913906u},
               {-32768, 0u - 357913906u},
               {3 * kOne, 0x40000000u},
               {INT32_MIN, 0xC0000000u}};
  for (const Case& c : cases) EXPECT_EQ(sim_asin(c.s), c.a) << c.s;
}

TEST(RotationBlend, SlerpEndsAndNearPairs) {
  FixedQuat a{0, 46341, 0, 46341};
  FixedQuat b{kOne, 0, 0, 0};
  FixedQuat q;
  // The two ends of the range must return the inputs unchanged, without rounding from the sines.
  sim_quat_slerp(q, a, b, 0);
  expect_quat(q, 0, 46341, 0, 46341);
  sim_quat_slerp(q, a, b, kOne);
  expect_quat(q, kOne, 0, 0, 0);
  // The far side: b is flipped in place and the blend ends at -b.
  FixedQuat far{0, -46341, 0, -46341};
  FixedQuat id{};
  // The dot product of id and far is negative, so the blend takes the shorter way round by
  // negating far. The caller's quaternion changes, which the next check relies on.
  sim_quat_slerp(q, id, far, kOne);
  expect_quat(far, 0, 46341, 0, 46341);
  expect_quat(q, 0, 46341, 0, 46341);
  // Closer than a sine of 0.05: a straight weighted sum, then normalised.
  FixedQuat near{0, 0, 1000, 65528};
  FixedQuat lin;
  // The sine between the two is about 1000 / 65536 = 0.015, under the limit. Halfway, z is 500 and
  // w is (65536 + 65528) / 2 = 65532.
  sim_quat_slerp(lin, id, near, kOne / 2);
  FixedQuat want;
  sim_quat_normalize(want, FixedQuat{0, 0, 500, 65532});
  expect_quat(lin, want.x, want.y, want.z, want.w);
}

TEST(RotationBlend, BlendOfEqualTransforms) {
  FixedXform x;
  sim_mat3_from_euler(x.rot, 0x12345678u, 0x23456789u, 0x3456789Au);
  x.t = FixedVec3{5 * kOne, -7 * kOne, 123};
  FixedXform out;
  // Even with equal inputs the rotation passes through a quaternion and back, which rounds. The
  // result is therefore compared with the same round trip and not with x.rot itself.
  sim_xform_blend(out, x, x, 40000);
  FixedQuat q;
  sim_quat_from_mat3(q, x.rot);
  FixedMat3 round_trip;
  sim_mat3_from_quat(round_trip, q);
  expect_mat(out.rot, round_trip);
  EXPECT_EQ(out.t.x, x.t.x);
  EXPECT_EQ(out.t.y, x.t.y);
  EXPECT_EQ(out.t.z, x.t.z);
  // Translations blend linearly; out may alias an input.
  FixedXform b = x;
  b.t = FixedVec3{-5 * kOne, 0, 0};
  // A quarter of the way from 5 to -5 is 2.5. As x is both output and first input, the blend must
  // not read x after overwriting it.
  sim_xform_blend(x, x, b, kOne / 4);
  EXPECT_EQ(x.t.x, 5 * kOne - 10 * kOne / 4);
}

// Each pass writes two "m" lines, one per matrix with its quaternion and the matrix made back from
// it, and one "s" line with the slerp's inputs and result. Nothing is compared until check at the
// end. The inputs come from one sequence, so adding, dropping or reordering a draw changes all
// cases after it.
TEST(RotationBlend, AgainstScipy) {
  ModelDump d("rotation_model", "all");
  FixedMathInputs in;
  for (int i = 0; i < 10000; ++i) {
    FixedMat3 ma, mb;
    // Angles drawn last to first: the order the cases were made in, fixed
    // here rather than left to the compiler's argument order.
    auto angles = [&] {
      std::array<Angle, 3> a{};
      // The test comes before the decrement, so the body sees 2, 1 and 0 and the unsigned counter
      // never indexes out of range.
      for (size_t k = 3; k-- > 0;) a[k] = static_cast<Angle>(in.next());
      return a;
    };
    const auto ea = angles();
    sim_mat3_from_euler(ma, ea[0], ea[1], ea[2]);
    // Every fourth pair lies close together, to cover the short blends.
    if (i % 4 == 0) {
      FixedMat3 turn;
      // Each turn stays under 0x2000000 of 2^32, which is 1/128 turn or about 2.8 degrees. The
      // half angles have sines below 0.025, so even together they stay under the slerp's 0.05
      // limit. y is drawn before x, in separate statements, to fix the order.
      const Angle y = static_cast<Angle>(in.next() % 0x2000000);
      const Angle x = static_cast<Angle>(in.next() % 0x2000000);
      sim_mat3_from_euler(turn, x, y, 0);
      sim_mat3_mul(mb, turn, ma);
    } else {
      const auto eb = angles();
      sim_mat3_from_euler(mb, eb[0], eb[1], eb[2]);
    }
    FixedQuat qa, qb, q;
    sim_quat_from_mat3(qa, ma);
    sim_quat_from_mat3(qb, mb);
    for (const FixedMat3* m : {&ma, &mb}) {
      FixedQuat mq;
      sim_quat_from_mat3(mq, *m);
      FixedMat3 back;
      sim_mat3_from_quat(back, mq);
      d.line("m", m->m[0][0], m->m[0][1], m->m[0][2], m->m[1][0], m->m[1][1], m->m[1][2], m->m[2][0], m->m[2][1],
             m->m[2][2], mq.x, mq.y, mq.z, mq.w, back.m[0][0], back.m[0][1], back.m[0][2], back.m[1][0], back.m[1][1],
             back.m[1][2], back.m[2][0], back.m[2][1], back.m[2][2]);
    }
    // The + 1 lets t reach exactly one as well as zero.
    const auto t = static_cast<Fixed>(in.next() % (kOne + 1));
    // The slerp may negate qb in place, so the model is given the value from before the call.
    const FixedQuat b0 = qb;
    sim_quat_slerp(q, qa, qb, t);
    d.line("s", qa.x, qa.y, qa.z, qa.w, b0.x, b0.y, b0.z, b0.w, t, q.x, q.y, q.z, q.w);
  }
  EXPECT_EQ(d.check(), 0);
}

}  // namespace rotation_blend_test

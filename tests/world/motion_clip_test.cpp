// Curves at clip times, and the block rotation angles.
#include <gtest/gtest.h>

#include <cstdint>

#include "src/world/motion/clip.h"

namespace {

constexpr Fixed kOne = kFixedOne;

FixedCurve curve(uint32_t kind, std::vector<int16_t> times, std::vector<Fixed> values) {
  FixedCurve c;
  c.mode = static_cast<int32_t>(kind);
  c.times = std::move(times);
  c.values = std::move(values);
  c.present = 1;
  return c;
}

TEST(MotionClip, LinearSegmentsAndExtrapolation) {
  const FixedCurve c = curve(kCurveLinear, {10, 20}, {0, 100, 300});
  struct Case {
    Fixed time, value;
  } cases[] = {{5 * kOne, 50}, {15 * kOne, 200}, {25 * kOne, 400}, {0, 0}, {10 * kOne, 100}, {20 * kOne, 300}};
  for (const Case& k : cases) EXPECT_EQ(sim_curve_eval(c, k.time), k.value) << k.time;
}

TEST(MotionClip, AbsentConstantAndStep) {
  FixedCurve absent = curve(kCurveLinear, {10}, {5, 6});
  absent.present = 0;
  const FixedCurve constant = curve(kCurveConstant, {10, 20}, {77, 1, 2});
  const FixedCurve empty = curve(kCurveConstant, {}, {});
  const FixedCurve step = curve(kCurveStep, {10, 20}, {7, 8});
  for (Fixed t : {0, 3 * kOne, 12 * kOne, 40 * kOne}) {
    EXPECT_EQ(sim_curve_eval(absent, t), 0);
    EXPECT_EQ(sim_curve_eval(constant, t), 77);
    EXPECT_EQ(sim_curve_eval(empty, t), 0);
  }
  EXPECT_EQ(sim_curve_eval(step, 3 * kOne), 7);
  EXPECT_EQ(sim_curve_eval(step, 15 * kOne), 8);
  EXPECT_EQ(sim_curve_eval(step, 30 * kOne), 8);
  // Keys past the values read as 0, never beyond the list.
  const FixedCurve short_values = curve(kCurveLinear, {10, 20, 30}, {50});
  EXPECT_EQ(sim_curve_eval(short_values, 5 * kOne), 25);
  EXPECT_EQ(sim_curve_eval(short_values, 25 * kOne), 0);
}

TEST(MotionClip, SmoothAndTangentKinds) {
  EXPECT_EQ(sim_curve_eval(curve(kCurveSmooth, {10}, {0, kOne}), 5 * kOne), 32768);
  EXPECT_EQ(sim_curve_eval(curve(kCurveSmooth, {10}, {0, kOne}), 10 * kOne), kOne);
  // Tangent kinds at mid-segment: eased value plus H * tangent term, with
  // H = (a - e) * (t - 1) = 5.0 * -0.5 = -2.5.
  const Fixed e = 32768;
  EXPECT_EQ(sim_curve_eval(curve(kCurveTangentOut, {10}, {0, kOne, kOne, 0}), 5 * kOne), e - 2 * kOne / 2 - kOne / 4);
  EXPECT_EQ(sim_curve_eval(curve(kCurveTangentIn, {10}, {0, kOne, kOne, 0}), 5 * kOne), e + kOne + kOne / 4);
  // Two tangents: m1 = 1.0, m2 = 2.0 -> (-0.5 + 1.0) * -2.5 = -1.25.
  EXPECT_EQ(sim_curve_eval(curve(kCurveTwoTangents, {10}, {0, kOne, 2 * kOne, kOne, 0, 0}), 5 * kOne),
            e - kOne - kOne / 4);
  // Hermite: m1 the out tangent of key 0, m3 the first tangent of key 1.
  const FixedCurve hermite = curve(kCurveHermite, {10}, {0, kOne, kOne, 2 * kOne});
  EXPECT_EQ(sim_curve_eval(hermite, 5 * kOne), e - kOne - kOne / 4);
  FixedCurve odd = hermite;
  odd.mode = 0x1234;  // unknown kinds play as Hermite
  EXPECT_EQ(sim_curve_eval(odd, 5 * kOne), sim_curve_eval(hermite, 5 * kOne));
}

TEST(MotionClip, BlockAnglesTruncateTowardZero) {
  EXPECT_EQ(sim_block_angle(kOne), 683540480u);
  EXPECT_EQ(sim_block_angle(-kOne), 0u - 683540480u);
  EXPECT_EQ(sim_block_angle(0), 0u);
  EXPECT_EQ(sim_block_angle(1), 0u);   // 10,430 units: below one step of 0x10000
  EXPECT_EQ(sim_block_angle(-1), 0u);  // toward zero, not down
}

}  // namespace

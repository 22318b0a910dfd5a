// Motion curve sampling: the kinds on fixed keys, the full Hermite kind
// against scipy's CubicHermiteSpline, key times past 32,767 and the
// degenerate curves.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "src/packs/scene_assets.h"
#include "tests/fixtures/run_command.h"

namespace {

MotionCurve curve(uint32_t kind, std::vector<int> times, std::vector<float> values, uint8_t present = 1) {
  MotionCurve c;
  c.kind = kind;
  for (int t : times) c.times.push_back(static_cast<int16_t>(static_cast<uint16_t>(t)));
  c.values = std::move(values);
  c.present = present;
  return c;
}

std::vector<double> scipy_hermite(const std::string& keys, const std::vector<float>& at) {
  std::string cmd = fixtures::python_script("tests/battle/hermite_model.py") + " " + keys + " --at";
  for (float t : at) cmd += " " + std::to_string(t);
  std::vector<double> out;
  for (const std::string& line : fixtures::lines_of(fixtures::command_output(cmd)))
    out.push_back(std::strtod(line.c_str(), nullptr));
  return out;
}

}  // namespace

TEST(MotionTrack, EdgeCases) {
  const MotionCurve linear = curve(kCurveLinear, {10, 20}, {0, 1, 3});
  const MotionCurve step = curve(kCurveStep, {10, 20}, {0, 1, 3});
  const MotionCurve smooth = curve(kCurveSmooth, {10}, {0, 1});
  const MotionCurve no_times = curve(kCurveHermite, {}, {7, 8});
  const MotionCurve nothing = curve(kCurveLinear, {}, {});
  const MotionCurve absent = curve(kCurveLinear, {10, 20}, {0, 1, 3}, 0);
  const MotionCurve odd_present = curve(kCurveConstant, {}, {5}, 2);
  const MotionCurve constant = curve(kCurveConstant, {10}, {5, 9});
  const MotionCurve short_values = curve(kCurveLinear, {10}, {4});
  struct Case {
    const char* name;
    const MotionCurve& c;
    float t, want;
  } cases[] = {
      {"linear mid first", linear, 5, 0.5f},  {"linear mid second", linear, 15, 2},
      {"linear at last key", linear, 20, 3},  {"linear extrapolates", linear, 25, 4},
      {"linear at 0", linear, 0, 0},          {"linear at a key", linear, 10, 1},
      {"linear before 0", linear, -5, -0.5f}, {"step just after 0", step, 0.5f, 0},
      {"step at first key", step, 10, 0},     {"step second", step, 10.5f, 1},
      {"step at end", step, 20, 1},           {"step past end", step, 25, 1},
      {"smooth half", smooth, 5, 0.5f},       {"smooth quarter", smooth, 2.5f, 0.15625f},
      {"no times", no_times, 3, 7},           {"empty", nothing, 3, 0},
      {"not present", absent, 15, 0},         {"present 2", odd_present, 1, 0},
      {"constant", constant, 15, 5},          {"missing value reads 0", short_values, 5, 2},
  };
  for (const Case& k : cases) EXPECT_FLOAT_EQ(battle_motion_track_value(k.c, k.t), k.want) << k.name;
}

TEST(MotionTrack, TangentKindsOnFixedKeys) {
  // Keys (0: y 1, tangent 2), (10: y 3, tangent -1); for 0xC000 a third
  // float per key.
  struct Case {
    uint32_t kind;
    std::vector<float> values;
    float t, want;
  } cases[] = {
      // u = 0.5, H = 2; dt (u - 1) = -2.5.
      {kCurveTangentIn, {1, 2, 3, -1}, 5, 2 - 2.5f * 0.5f * 2},
      {kCurveTangentOut, {1, 2, 3, -1}, 5, 2 - 2.5f * -0.5f * 2},
      {kCurveTwoTangents, {1, 2, 4, 3, -1, 0}, 5, 2 - 2.5f * (-0.5f * 2 + 0.5f * 4)},
      // Stray low bits: the stride-2 Hermite form, not linear.
      {0x4001, {1, 2, 3, -1}, 5, 2 - 2.5f * (-0.5f * 2 + 0.5f * -1)},
      // u = 0.25: H = 1 + 2 (3 u^2 - 2 u^3) = 1.3125; dt (u - 1) = -1.875.
      {kCurveTangentIn, {1, 2, 3, -1}, 2.5f, 1.3125f - 1.875f * 0.25f * 2},
  };
  for (const Case& k : cases)
    EXPECT_NEAR(battle_motion_track_value(curve(k.kind, {10}, k.values), k.t), k.want, 1e-5) << std::hex << k.kind;
}

TEST(MotionTrack, HermiteMatchesScipy) {
  // Keys at 0, 12, 30 and 55 with per-step tangents; samples inside every
  // segment, on the keys and past the end (the last segment goes on).
  const MotionCurve c = curve(kCurveHermite, {12, 30, 55}, {1.5f, 0.2f, -2, -0.5f, 4, 0, 0.5f, 0.3f});
  const std::vector<float> at = {0, 1, 5.5f, 11.9f, 12, 13, 20, 29, 30, 41.25f, 54, 55, 60};
  const std::vector<double> want = scipy_hermite("0 1.5 0.2 12 -2 -0.5 30 4 0 55 0.5 0.3", at);
  ASSERT_EQ(want.size(), at.size());
  for (size_t i = 0; i < at.size(); ++i)
    EXPECT_NEAR(battle_motion_track_value(c, at[i]), want[i], 2e-5 * (1 + std::fabs(want[i]))) << at[i];
}

TEST(MotionTrack, KeyTimesAreUnsigned) {
  // Stored as i16, 40,000 reads as 40,000 after 30,000, not as a negative time.
  const MotionCurve c = curve(kCurveLinear, {30000, 40000}, {0, 3, 5});
  EXPECT_FLOAT_EQ(battle_motion_track_value(c, 35000), 4.0f);
  EXPECT_FLOAT_EQ(battle_motion_track_value(c, 15000), 1.5f);
  EXPECT_FLOAT_EQ(battle_motion_track_value(c, 40000), 5.0f);
}

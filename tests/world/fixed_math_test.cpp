// The fixed-point maths on hand-checked values: quadrant edges, the rounding
// and saturation rules, the square roots' table start and the basis.
#include "src/world/fixed_math.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "src/world/fixed_math_internal.h"

namespace {

// Checks the fixed-point helpers against values worked out by hand, comparing raw integers exactly
// wherever a result has one right value; only the 3-4-5 rotation gets a tolerance. Lengths and
// matrix entries are 16.16, so 0x10000 is 1.0, and an angle is an unsigned 32-bit share of a turn,
// so 0x40000000 is a quarter and wrapping is harmless. The tests share nothing but the two limits
// below and can run in any order. Several calls pass the same object as input and output, which
// the helpers must keep allowing.
constexpr int32_t kMin32 = INT32_MIN;
constexpr int32_t kMax32 = INT32_MAX;

TEST(FixedMath, TablesHoldTheirAnchors) {
  EXPECT_EQ(kSimSinTable[0], 0);
  // The table covers a quarter turn in 1,024 steps scaled by 2^30, so entry 512 is sin 45° x 2^30
  // = 759,250,125.
  EXPECT_EQ(kSimSinTable[512], 759250125);
  EXPECT_EQ(kSimSinTable[1024], 1 << 30);
  EXPECT_EQ(kSimAtanTable[0], 0);
  // Arctangents are stored in angle units: atan(1/1024) / 2 pi x 2^32 is about 667,544, and entry
  // 1,024 is atan(1), an eighth of a turn.
  EXPECT_EQ(kSimAtanTable[1], 667544);
  EXPECT_EQ(kSimAtanTable[1024], 1 << 29);
  EXPECT_EQ(kSimSqrtStartTable[0], 2049u);
  EXPECT_EQ(kSimSqrtStartTable[1023], 65537u);
}

TEST(FixedMath, SineAtQuadrantEdges) {
  EXPECT_EQ(sim_sin(0), 0);
  EXPECT_EQ(sim_sin(0x40000000u), 0x10000);
  EXPECT_EQ(sim_sin(0x80000000u), 0);
  EXPECT_EQ(sim_sin(0xC0000000u), -0x10000);
  EXPECT_EQ(sim_sin(0x20000000u), 46341);
  EXPECT_EQ(sim_cos(0), 0x10000);
  EXPECT_EQ(sim_cos(0x40000000u), 0);
  EXPECT_EQ(sim_cos(0x80000000u), -0x10000);
  // Sine must be exactly odd, to the last bit. The unsigned 0u - a wraps to the mirrored angle, so
  // 1 is paired with 0xFFFFFFFF.
  for (Angle a : {1u, 0x12345u, 0x3FFFFFFFu, 0x40000001u, 0x7FFFFFFFu, 0x80000001u, 0xDEADBEEFu}) {
    EXPECT_EQ(sim_sin(a), -sim_sin(0u - a)) << a;
  }
}

TEST(FixedMath, ProductsRoundHalvesAwayFromZeroAndSaturate) {
  struct Case {
    Fixed a, b, want;
  };
  // A raw product has 32 fraction bits and loses 16, so 0x8000 x 1 = 32,768 is exactly half of
  // 65,536 and must round outwards.
  const Case cases[] = {
      {0x8000, 1, 1},    // +0.5 -> +1
      {-0x8000, 1, -1},  // -0.5 -> -1, not 0
      {0x7FFF, 1, 0},    // just below a half
      {-0x7FFF, 1, 0},          {0x10000, 0x10000, 0x10000}, {0x30000, -0x20000, -0x60000},
      {kMax32, kMax32, kMax32},  // saturates
      {kMin32, kMax32, kMin32}, {kMin32, kMin32, kMax32},    {0x8000 * 2, 0x7FFFFFFF, 0x7FFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(sim_mul(c.a, c.b), c.want) << c.a << " * " << c.b;
}

TEST(FixedMath, MulDivRoundsAndGuardsDivisionByZero) {
  struct Case {
    int32_t a, b, c, want;
  };
  // Quotients round to nearest with halves away from zero: 10 / 4 = 2.5 gives 3. A zero divisor
  // gives the limit with the sign of a x b, and a zero product counts as positive.
  const Case cases[] = {
      {7, 1, 2, 4},
      {-7, 1, 2, -4},
      {7, 1, -2, -4},
      {-7, -1, -2, -4},
      {5, 1, 3, 2},
      {4, 1, 3, 1},
      {10, 1, 4, 3},
      {0, 5, 0, kMax32},
      {3, 4, 0, kMax32},
      {-3, 4, 0, kMin32},
      {3, -4, 0, kMin32},
      {kMax32, kMax32, 1, kMax32},
      {kMax32, kMin32, 1, kMin32},
      {kMin32, kMin32, kMin32, kMin32},
  };
  for (const Case& c : cases) EXPECT_EQ(sim_mul_div(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(FixedMath, IntegerSquareRoots) {
  struct Case {
    uint64_t n, want;
  };
  // Roots round to nearest, not down: 32.5 squared is 1,056.25, so 1,056 gives 32 and 1,057 gives
  // 33. The largest input rounds up to 2^32, which needs a 64-bit result.
  const Case cases[] = {{0, 0},
                        {1, 1},
                        {2, 1},
                        {3, 2},
                        {6, 2},
                        {7, 3},
                        {1023, 32},
                        {1024, 32},
                        {1056, 32},
                        {1057, 33},
                        {~uint64_t{0}, uint64_t{1} << 32},
                        {uint64_t{1} << 62, uint64_t{1} << 31}};
  for (const Case& c : cases) {
    EXPECT_EQ(sim_isqrt_round(c.n), c.want) << c.n;
    EXPECT_EQ(sim_isqrt64(c.n), c.want) << c.n;
  }
  // 1,024 starts from entry 256 (shift 2), 1,023 from entry 1,023 (shift 0).
  EXPECT_EQ(sim_isqrt_start(1024), ((uint64_t{kSimSqrtStartTable[256]} << 1) >> 11) + 1);
  // With no shift, 65,537 >> 11 is 32 and the added 1 makes 33, just above the true root of about
  // 31.98.
  EXPECT_EQ(sim_isqrt_start(1023), (uint64_t{kSimSqrtStartTable[1023]} >> 11) + 1);
}

TEST(FixedMath, Atan2Quadrants) {
  EXPECT_EQ(sim_atan2(0, 0), 0u);
  EXPECT_EQ(sim_atan2(0, 1), 0u);
  EXPECT_EQ(sim_atan2(1, 0), 0x40000000u);
  EXPECT_EQ(sim_atan2(0, -1), 0x80000000u);
  EXPECT_EQ(sim_atan2(-1, 0), 0xC0000000u);
  EXPECT_EQ(sim_atan2(1, 1), 0x20000000u);
  EXPECT_EQ(sim_atan2(1, -1), 0x60000000u);
  EXPECT_EQ(sim_atan2(-1, -1), 0xA0000000u);
  EXPECT_EQ(sim_atan2(-1, 1), 0xE0000000u);
  // A steep slope is a quarter turn minus the arctangent of the swapped ratio 1/1024, which is
  // table entry 1.
  EXPECT_EQ(sim_atan2(1024, 1), 0x40000000u - 667544u);
  // Beyond 2^34 the quotient is still exact.
  EXPECT_EQ(sim_atan2(int64_t{1} << 40, int64_t{1} << 40), 0x20000000u);
}

TEST(FixedMath, RotationsAndTransforms) {
  FixedVec3 v{0x10000, 5, 0};
  // A positive quarter turn about y carries +x to -z and leaves y alone.
  sim_rotate_y(v, v, 0x40000000u);
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.y, 5);
  EXPECT_EQ(v.z, -0x10000);
  FixedVec3 forward{0, 0, 0x10000};
  // Passing x before z gives the heading that turns +z towards (3, 4): 0.6 x 65,536 = 39,321.6 and
  // 0.8 x 65,536 = 52,428.8.
  sim_rotate_y(forward, forward, sim_atan2(3, 4));
  EXPECT_NEAR(forward.x, 39322, 2);
  EXPECT_NEAR(forward.z, 52429, 2);

  FixedMat3 m;
  sim_mat3_from_euler(m, 0, 0, 0);
  const FixedMat3 identity{{{0x10000, 0, 0}, {0, 0x10000, 0}, {0, 0, 0x10000}}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m.m[i][j], identity.m[i][j]);
  sim_mat3_from_euler(m, 0, 0x40000000u, 0);
  // Each row is the image of one axis: row 0 says that x goes to -z, in agreement with
  // sim_rotate_y.
  const FixedMat3 quarter{{{0, 0, -0x10000}, {0, 0x10000, 0}, {0x10000, 0, 0}}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m.m[i][j], quarter.m[i][j]);

  // Composing in place: a quarter turn about y twice is a half turn, and the
  // first translation is carried through the second rotation.
  FixedXform a{quarter, {0x10000, 0, 0}};
  const FixedXform b{quarter, {0, 0x20000, 0}};
  // The second transform acts after the first: (1, 0, 0) turns to (0, 0, -1), then adding b's (0,
  // 2, 0) gives (0, 2, -1).
  sim_xform_compose(a, a, b);
  EXPECT_EQ(a.rot.m[0][0], -0x10000);
  EXPECT_EQ(a.rot.m[2][2], -0x10000);
  EXPECT_EQ(a.t.x, 0);
  EXPECT_EQ(a.t.y, 0x20000);
  EXPECT_EQ(a.t.z, -0x10000);
  // Three products of 2^62 sum past the 64-bit range: summed exactly, they
  // saturate high instead of wrapping to a negative entry.
  FixedMat3 big;
  for (auto& row : big.m)
    for (Fixed& entry : row) entry = kMin32;
  sim_mat3_mul(big, big, big);
  EXPECT_EQ(big.m[0][0], kMax32);
  EXPECT_EQ(big.m[2][1], kMax32);
  // The translation sum wraps.
  FixedXform c{identity, {kMax32, 0, 0}};
  // One raw unit on top of 0x7FFFFFFF gives 0x80000000. Translations differ here from matrix
  // entries, which saturate.
  const FixedXform d{identity, {1, 0, 0}};
  sim_xform_compose(c, c, d);
  EXPECT_EQ(c.t.x, kMin32);
}

TEST(FixedMath, RadiansAndAngles) {
  // 102,944 is pi/2 rounded up to 16.16, so the angle lands 0xBE6 past the exact quarter. One raw
  // radian step is about 10,430 angle units, so the way back loses that excess.
  EXPECT_EQ(sim_angle_from_radians(102944), 0x40000BE6u);  // pi/2
  EXPECT_EQ(sim_angle_from_radians(-102944), 0u - 0x40000BE6u);
  EXPECT_EQ(sim_radians_from_angle(0x40000000u), 102944);
  // Angles from a half turn up read as negative here: three quarters comes back as -pi/2, not 3
  // pi/2.
  EXPECT_EQ(sim_radians_from_angle(0xC0000000u), -102944);
}

TEST(FixedMath, Normalise) {
  struct Case {
    int64_t x, y, z;
    int32_t length;
    int32_t want[3];
  };
  const Case cases[] = {
      {0, 0, 0, 0x10000, {0, 0, 0}},
      {3, 4, 0, 0x10000, {39322, 52429, 0}},
      {-3, -4, 0, 0x10000, {-39322, -52429, 0}},
      {1, 0, 0, 0x10000, {0x10000, 0, 0}},
      {0, int64_t{1} << 31, 0, 0x10000, {0, 0x10000, 0}},  // sum 2^62: not shifted
      {3, 4, 0, -0x10000, {-39322, -52429, 0}},
      {0, 0, 7, 0x50000, {0, 0, 0x50000}},
      // x * L / r is exactly ...331.5 here: halves go away from zero.
      {1720190663, 989075682, 0, 992134898, {860095332, 494537841, 0}},
      {-1720190663, 989075682, 0, 992134898, {-860095332, 494537841, 0}},
  };
  for (const Case& c : cases) {
    // Starting from ones shows that a zero vector really writes zeros.
    int32_t out[3] = {1, 1, 1};
    sim_fixed_normalize(out, c.x, c.y, c.z, c.length);
    EXPECT_EQ(out[0], c.want[0]) << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(out[1], c.want[1]);
    EXPECT_EQ(out[2], c.want[2]);
  }
  // A unit result may have a self-dot just above 1.0.
  int32_t u[3];
  // The result is close to (-46334, -46334, 1158), whose squares sum to about 65,536.8 after the
  // shift, so code using unit vectors must accept a dot of 65,537.
  sim_fixed_normalize(u, -40, -40, 1, 0x10000);
  const int64_t dot = int64_t{u[0]} * u[0] + int64_t{u[1]} * u[1] + int64_t{u[2]} * u[2];
  EXPECT_EQ((dot + 0x8000) >> 16, 65537);
}

TEST(FixedMath, LookAtBasis) {
  const int32_t origin[3] = {0, 0, 0};
  const int32_t ahead[3] = {0, 0, 0x10000};
  const int32_t up[3] = {0, 0x10000, 0};
  int32_t out[12];
  sim_fixed_basis(out, origin, ahead, up);
  // Nine entries hold the axes and the last three the negated eye position measured along them,
  // which is zero for an eye at the origin.
  const int32_t want[12] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], want[i]) << i;

  // A far target makes a cross product of 2^30 or more: it is scaled down
  // first and the axes stay exact.
  const int32_t eye[3] = {0x10000, 0x20000, -0x40000000};
  // The z difference is 0x3FFFFFFF + 0x40000000 = 0x7FFFFFFF, the largest an int32_t can hold.
  const int32_t far[3] = {0x10000, 0x20000, 0x3FFFFFFF};
  sim_fixed_basis(out, eye, far, up);
  const int32_t want_far[12] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000, -0x10000, -0x20000, 0x40000000};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], want_far[i]) << i;
}

}  // namespace

// The fixed-point maths against a Python model (fixed_math_model.py): each
// test writes one call a line (inputs, then outputs) for the edge cases and
// many random inputs, and the model recomputes every line from exact rational
// arithmetic and its own high-precision tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/world/fixed_math.h"
#include "src/world/fixed_math_internal.h"
#include "tests/world/fixed_math_inputs.h"
#include "tests/world/model_dump.h"

namespace {

// Fixes the model's name so that each test picks just its section. The tests only write lines;
// nothing is judged until check() at the end, which must return 0. A test that skipped that call
// would pass whatever it wrote.
class Dump : public ModelDump {
 public:
  explicit Dump(const std::string& section) : ModelDump("fixed_math_model", section) {}
};

// Writes the nine entries row by row on one line, the order in which the model has to read them.
void put(Dump& d, const char* tag, const FixedMat3& m) {
  d.line(tag, m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], m.m[2][0], m.m[2][1], m.m[2][2]);
}

// Entries are drawn independently, so even the unit kind is not a true rotation, just a matrix
// with entries in -1.0 to 1.0. The other kind spans nearly the full 32-bit range.
FixedMat3 random_mat(FixedMathInputs& in, bool unit) {
  FixedMat3 m;
  for (auto& row : m.m)
    for (Fixed& v : row) v = unit ? in.unit() : in.fixed();
  return m;
}

TEST(FixedMathModel, Tables) {
  Dump d("tables");
  // The sine and arctangent tables include both ends, so they have 1025 entries to check; the
  // square root start table has 1024.
  for (int i = 0; i <= 1024; ++i) d.line("S", i, kSimSinTable[i]);
  for (int i = 0; i <= 1024; ++i) d.line("A", i, kSimAtanTable[i]);
  for (int j = 0; j < 1024; ++j) d.line("T", j, kSimSqrtStartTable[j]);
  EXPECT_EQ(d.check(), 0);
}

TEST(FixedMathModel, SineAndCosine) {
  Dump d("sin");
  std::vector<Angle> angles;
  for (uint32_t quadrant = 0; quadrant < 4; ++quadrant) {
    const uint32_t edge = quadrant << 30;
    // A full turn is 2^32, so each quadrant starts at a multiple of 2^30. 0x100000 is 1/1024 of a
    // quadrant and 0x80000 half of that; each is tried with its neighbours on both sides. For
    // quadrant 0, edge - off wraps to just below a full turn, which is well defined for unsigned
    // values.
    for (uint32_t off : {0u, 1u, 2u, 0x7FFFFu, 0x80000u, 0x80001u, 0xFFFFFu, 0x100000u, 0x100001u})
      angles.insert(angles.end(), {edge + off, edge - off});
  }
  FixedMathInputs in;
  for (int i = 0; i < 100000; ++i) angles.push_back(static_cast<Angle>(in.next()));
  for (Angle a : angles) d.line(a, sim_sin(a), sim_cos(a));
  EXPECT_EQ(d.check(), 0);
}

TEST(FixedMathModel, ProductsAndQuotients) {
  Dump d("mul");
  FixedMathInputs in;
  // Values around one half and one in 16.16, where rounding changes, plus the extremes. All
  // combinations are tried, so division by 0 and INT32_MIN with -1 are covered too.
  const int32_t edges[] = {0, 1, -1, 0x8000, -0x8000, 0x7FFF, -0x7FFF, 0x10000, -0x10000, INT32_MAX, INT32_MIN};
  for (int32_t a : edges) {
    for (int32_t b : edges) {
      d.line("mul", a, b, sim_mul(a, b));
      for (int32_t c : edges) d.line("muldiv", a, b, c, sim_mul_div(a, b, c));
    }
  }
  for (int i = 0; i < 20000; ++i) {
    // Every 16th divisor is forced to 0, which gives at least 1250 lines with a zero divisor.
    const int32_t a = in.fixed(), b = in.fixed(), c = (i % 16 == 0) ? 0 : in.fixed();
    d.line("mul", a, b, sim_mul(a, b));
    d.line("muldiv", a, b, c, sim_mul_div(a, b, c));
  }
  for (int i = 0; i < 5000; ++i) {
    const int32_t r = in.fixed();
    d.line("a_from_r", r, sim_angle_from_radians(r));
    const auto a = static_cast<Angle>(in.next());
    d.line("r_from_a", a, sim_radians_from_angle(a));
  }
  // In 16.16, 102944 is pi/2 and 205887 is pi, each to the nearest unit.
  for (int32_t r : {0, 1, -1, 102944, -102944, 205887, INT32_MAX, INT32_MIN})
    d.line("a_from_r", r, sim_angle_from_radians(r));
  for (Angle a : {0u, 1u, 0x40000000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
    d.line("r_from_a", a, sim_radians_from_angle(a));
  EXPECT_EQ(d.check(), 0);
}

TEST(FixedMathModel, SquareRoots) {
  Dump d("isqrt");
  FixedMathInputs in;
  // 6 and 7 lie on either side of 2.5 squared, so their rounded roots are 2 and 3. The root of the
  // largest input rounds up to 2^32, one more than 32 bits hold. The last entry is the largest
  // perfect square below 2^64.
  std::vector<uint64_t> ns = {0,
                              1,
                              2,
                              3,
                              6,
                              7,
                              1023,
                              1024,
                              1025,
                              2047,
                              2048,
                              ~uint64_t{0},
                              ~uint64_t{0} - 1,
                              uint64_t{1} << 63,
                              (uint64_t{1} << 32) - 1,
                              uint64_t{0xFFFFFFFF} * 0xFFFFFFFF};
  for (int bits = 1; bits <= 64; ++bits) {
    // Shifting a 64-bit value by 64 is undefined, so the full width is handled separately.
    const uint64_t top = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    ns.insert(ns.end(), {top, top >> 1 | uint64_t{1} << (bits - 1)});
  }
  // Squares and the halfway points around them, where rounding turns.
  for (int i = 0; i < 2000; ++i) {
    // r stays below 2^32 so that r * r fits in 64 bits. The halfway point is r * r + r + 0.25: for
    // r = 3, 12 still rounds to 3 and 13 rounds to 4.
    const uint64_t r = in.next() >> 32;
    ns.insert(ns.end(), {r * r, r * r + r, r * r + r + 1, r * r - 1});
  }
  for (int i = 0; i < 50000; ++i) ns.push_back(in.wide(64));
  // The start value is not asked for at n = 0; a 0 is written in its place.
  for (uint64_t n : ns) d.line(n, sim_isqrt_round(n), sim_isqrt64(n), n == 0 ? 0 : sim_isqrt_start(n));
  EXPECT_EQ(d.check(), 0);
}

TEST(FixedMathModel, Atan2) {
  Dump d("atan2");
  FixedMathInputs in;
  const int64_t edges[] = {0, 1, -1, 2, -2, 1024, -1024, 0x7FFFFFFF, -0x80000000ll, 0xFFFFFFFFll, -0xFFFFFFFFll};
  for (int64_t dx : edges)
    for (int64_t dz : edges) d.line(dx, dz, sim_atan2(dx, dz));
  for (int i = 0; i < 50000; ++i) {
    // The difference of two 32-bit coordinates can reach 0xFFFFFFFF either way, hence 33 signed
    // bits here and the same limits among the edges.
    const int64_t dx = in.signed_wide(33), dz = in.signed_wide(33);
    d.line(dx, dz, sim_atan2(dx, dz));
  }
  EXPECT_EQ(d.check(), 0);
}

// One case spans several lines: inputs first, then the result tagged "=", with each transform's
// translation on a "t" line after its matrix. The order is part of the format, so it cannot change
// without changing the model.
TEST(FixedMathModel, RotationsAndTransforms) {
  Dump d("rotate");
  FixedMathInputs in;
  for (int i = 0; i < 10000; ++i) {
    const FixedVec3 v{in.fixed(), in.fixed(), in.fixed()};
    const auto a = static_cast<Angle>(in.next());
    FixedVec3 out;
    sim_rotate_y(out, v, a);
    d.line("roty", v.x, v.y, v.z, a, out.x, out.y, out.z);

    const auto ex = static_cast<Angle>(in.next()), ey = static_cast<Angle>(in.next()),
               ez = static_cast<Angle>(in.next());
    FixedMat3 m;
    sim_mat3_from_euler(m, ex, ey, ez);
    d.line("euler", ex, ey, ez);
    put(d, "=", m);

    const bool unit = i % 2 == 0;
    // Braced initialisers are evaluated left to right, so the random draws come in the same order
    // with every compiler. Function arguments would not guarantee that.
    const FixedXform a_x{random_mat(in, unit), {in.fixed(), in.fixed(), in.fixed()}};
    const FixedXform b_x{random_mat(in, unit), {in.fixed(), in.fixed(), in.fixed()}};
    FixedXform c_x;
    sim_xform_compose(c_x, a_x, b_x);
    put(d, "compose_a", a_x.rot);
    d.line("t", a_x.t.x, a_x.t.y, a_x.t.z);
    put(d, "b", b_x.rot);
    d.line("t", b_x.t.x, b_x.t.y, b_x.t.z);
    put(d, "=", c_x.rot);
    d.line("t", c_x.t.x, c_x.t.y, c_x.t.z);
  }
  EXPECT_EQ(d.check(), 0);
}

TEST(FixedMathModel, NormaliseAndBasis) {
  Dump d("normalize");
  FixedMathInputs in;
  auto normalise = [&](int64_t x, int64_t y, int64_t z, int32_t length) {
    int32_t out[3];
    sim_fixed_normalize(out, x, y, z, length);
    d.line("norm", x, y, z, length, out[0], out[1], out[2]);
  };
  normalise(0, 0, 0, 0x10000);
  normalise(-40, -40, 1, 0x10000);
  normalise(int64_t{1} << 31, 0, 0, 0x10000);  // 2^62: no shift
  // The squares add up to almost 3 * 2^62, which is too large for a signed 64-bit sum but fits an
  // unsigned one. The next case reaches that value exactly, with a negative length as well.
  normalise(0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, INT32_MAX);
  normalise(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN);
  for (int i = 0; i < 30000; ++i) {
    // A width of 1 leaves no bits for the magnitude, so about one vector in 32 is zero.
    const int bits = 1 + static_cast<int>(in.next() % 32);
    // The random length is drawn on every pass, even when another is chosen, so the inputs that
    // follow do not depend on the choice.
    const int32_t lengths[] = {0x10000, 0x50000, 0x28000, 172970, 6554, -0x10000, in.fixed()};
    const int64_t x = in.signed_wide(bits), y = in.signed_wide(bits), z = in.signed_wide(bits);
    normalise(x, y, z, lengths[i % 7]);
  }
  auto basis = [&](const int32_t e[3], const int32_t t[3], const int32_t u[3]) {
    int32_t out[12];
    sim_fixed_basis(out, e, t, u);
    d.line("basis", e[0], e[1], e[2], t[0], t[1], t[2], u[0], u[1], u[2]);
    d.line("=", out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8], out[9], out[10], out[11]);
  };
  const int32_t up[3] = {0, 0x10000, 0};
  for (int i = 0; i < 10000; ++i) {
    // Cameras of a stage (targets within a few hundred units), far ones whose
    // cross products need scaling, and degenerate ones (eye on target, up
    // along the view).
    const int spread = (i % 3 == 0) ? 31 : 25;
    const int32_t e[3] = {static_cast<int32_t>(in.signed_wide(spread)), static_cast<int32_t>(in.signed_wide(spread)),
                          static_cast<int32_t>(in.signed_wide(spread))};
    int32_t t[3] = {static_cast<int32_t>(in.signed_wide(spread)), static_cast<int32_t>(in.signed_wide(spread)),
                    static_cast<int32_t>(in.signed_wide(spread))};
    // Eye on target: the view direction has zero length.
    if (i % 97 == 0) std::copy(e, e + 3, t);
    // The target is straight above or below the eye. On odd passes, which use the plain up vector,
    // the view is parallel to up and their cross product vanishes.
    if (i % 89 == 0) t[0] = e[0], t[2] = e[2];
    // Neither of unit length nor at right angles to the view, so the basis has to correct both.
    const int32_t tilted[3] = {in.unit(), in.unit(), in.unit()};
    basis(e, t, i % 2 ? up : tilted);
  }
  EXPECT_EQ(d.check(), 0);
}

}  // namespace

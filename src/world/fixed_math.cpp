/*
 * Does the simulation's arithmetic in integers alone: products are widened to 64 or 128 bits,
 * summed, then rounded back to 16.16. Sines and arctangents interpolate in tables, square roots
 * descend from a table of starting values, and rotations, transforms, normalising and the look-at
 * basis are built from those pieces. The only data kept are constant tables, so a result depends
 * on the arguments alone.
 */
#include "src/world/fixed_math.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <limits>

#include "src/world/fixed_math_internal.h"

namespace {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// Exact integer square root, for the start table only (compile time).
constexpr uint64_t floor_sqrt(uint64_t n) {
  uint64_t r = 0;
  // Finds the root one binary digit at a time, with bit stepping down through powers of four. For
  // n = 10, bit 4 leaves n = 6 and r = 4, then bit 1 leaves n = 1 and r = 3.
  for (uint64_t bit = uint64_t{1} << 62; bit != 0; bit >>= 2) {
    if (n >= r + bit) {
      n -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
  }
  return r;
}

constexpr std::array<uint32_t, 1024> make_sqrt_start_table() {
  std::array<uint32_t, 1024> t{};
  // sqrt(j + 1) * 2048 = sqrt((j + 1) * 2^22).
  for (uint64_t j = 0; j < t.size(); ++j) t[j] = static_cast<uint32_t>(floor_sqrt((j + 1) << 22) + 1);
  return t;
}

int32_t saturate32(Int128 v) {
  if (v < kInt32Min) return static_cast<int32_t>(kInt32Min);
  if (v > kInt32Max) return static_cast<int32_t>(kInt32Max);
  return static_cast<int32_t>(v);
}

// v with `bits` fraction bits dropped, to nearest with halves away from zero.
// Sums of up to three 64-bit products arrive here, so the value is 128-bit.
Int128 round_shift128(Int128 v, int bits) {
  const UInt128 half = UInt128{1} << (bits - 1);
  if (v >= 0) return static_cast<Int128>((static_cast<UInt128>(v) + half) >> bits);
  // The unsigned subtraction yields half + |v|, so negative values round on their magnitude:
  // -0x18000 (-1.5) gives 0x20000 >> 16 = 2, hence -2, where adding half and shifting would give
  // -1.
  return -static_cast<Int128>((half - static_cast<UInt128>(v)) >> bits);
}

// A sum of 16.16 products back to 16.16, saturated.
Fixed round16(Int128 sum) { return saturate32(round_shift128(sum, 16)); }

// One product fits in 64 bits, but three of up to 2^62 each do not, so the result is widened
// before callers add.
Int128 mul(int32_t a, int32_t b) { return static_cast<Int128>(static_cast<int64_t>(a) * b); }

}  // namespace

int64_t sim_quarter_wave(uint32_t k) {
  const uint32_t i = k >> 20;
  const uint32_t f = k & 0xFFFFF;
  const int64_t base = kSimSinTable[i];
  // Needed at k = 2^30: the index is then 1024, the last entry, and interpolating would read past
  // the table. sim_atan_ratio skips its interpolation for the same reason.
  if (f == 0) return base;
  return base + ((static_cast<int64_t>(f) * (kSimSinTable[i + 1] - base) + 0x80000) >> 20);
}

uint32_t sim_atan_ratio(uint32_t u) {
  const uint32_t i = u >> 20;
  const uint32_t f = u & 0xFFFFF;
  int64_t r = kSimAtanTable[i];
  if (f != 0) r += ((kSimAtanTable[i + 1] - r) * static_cast<int64_t>(f) + 0x80000) >> 20;
  return static_cast<uint32_t>(r);
}

namespace {

// 2^30-scaled value back to 16.16, halves away from zero.
Fixed from_30_bits(int64_t v) {
  if (v >= 0) return static_cast<Fixed>((v + 0x2000) >> 14);
  return static_cast<Fixed>(-((0x2000 - v) >> 14));
}

// Products of three 16.16 factors keep 48 fraction bits and round once by 32.
Fixed round48(int64_t v) { return static_cast<Fixed>(round_shift128(v, 32)); }

// Fits 64 bits for sines and cosines, whose magnitude is at most 2^16 and whose triple product is
// at most 2^48; arbitrary 16.16 factors could overflow.
int64_t mul3(Fixed a, Fixed b, Fixed c) { return static_cast<int64_t>(a) * b * c; }

// A two-factor product lifted to 48 fraction bits, to sum with mul3 terms.
int64_t mul2_48(Fixed a, Fixed b) { return static_cast<int64_t>(a) * b * kFixedOne; }

// Negating as unsigned gives the most negative value its true magnitude, 2^63, without signed
// overflow.
uint64_t magnitude64(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

bool low_word_negative(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)) < 0; }

}  // namespace

constexpr std::array<uint32_t, 1024> kSqrtStart = make_sqrt_start_table();
static_assert(kSqrtStart[0] == 2049 && kSqrtStart[1] == 2897 && kSqrtStart[3] == 4097 && kSqrtStart[1023] == 65537);
const std::array<uint32_t, 1024> kSimSqrtStartTable = kSqrtStart;

Fixed sim_mul(Fixed a, Fixed b) { return round16(mul(a, b)); }

Fixed sim_sin(Angle angle) {
  // Bit 30 mirrors the quarter and bit 31 negates it. Angle 0x60000000 has q = 0x20000000,
  // mirrored to 0x20000000, and stays positive; 0x40000000 has q = 0, mirrored to the table's end,
  // 1.0.
  const uint32_t q = angle & 0x3FFFFFFFu;
  const uint32_t k = (angle & 0x40000000u) ? 0x40000000u - q : q;
  const int64_t v = sim_quarter_wave(k);
  return from_30_bits((angle & 0x80000000u) ? -v : v);
}

Fixed sim_cos(Angle angle) { return sim_sin(angle + kQuarterTurn); }

int32_t sim_mul_div(int32_t a, int32_t b, int32_t c) {
  const int64_t p = static_cast<int64_t>(a) * b;
  if (c == 0) return p >= 0 ? static_cast<int32_t>(kInt32Max) : static_cast<int32_t>(kInt32Min);
  int64_t q = p / c;
  const int64_t m = p % c;
  const int64_t abs_m = m < 0 ? -m : m;
  const int64_t abs_c = c < 0 ? -static_cast<int64_t>(c) : c;
  // The sign comes from the operands because q may have truncated to 0: -1 * 1 / 2 has q = 0 and
  // remainder -1, and rounds to -1.
  if (2 * abs_m >= abs_c) q += ((p < 0) != (c < 0)) ? -1 : 1;
  return saturate32(q);
}

uint64_t sim_isqrt_start(uint64_t s) {
  const int top = 63 - std::countl_zero(s);
  // The shift is even so that the root shifts by exactly half of it, and it leaves an index of
  // 256..1023. For s = 1000000, sh is 10 and the index 976; the entry 64015 becomes 1000 after
  // scaling, and the start is 1001.
  const int sh = s < 1024 ? 0 : (top - 8) & ~1;
  return ((static_cast<uint64_t>(kSqrtStart[s >> sh]) << (sh / 2)) >> 11) + 1;
}

uint64_t sim_isqrt64(uint64_t s) {
  if (s == 0) return 0;  // the descent would divide by zero
  uint64_t r = sim_isqrt_start(s);
  // The descent's step (s / r + r) / 2 falls below r exactly when r * r > s
  // (r above 2^32 - 1 always steps): that test spares the last division.
  while (r > 0xFFFFFFFFu || r * r > s) r = (s / r + r) >> 1;
  // A remainder above r means s lies beyond (r + 0.5)^2. For s = 7 the floor is 2 and the
  // remainder 3, so the result is 3; for s = 6 the remainder 2 keeps 2.
  return s - r * r > r ? r + 1 : r;
}

uint64_t sim_isqrt_round(uint64_t n) { return sim_isqrt64(n); }

UInt128 sim_isqrt_round128(UInt128 n) {
  if (n >> 64 == 0) return sim_isqrt_round(static_cast<uint64_t>(n));
  UInt128 r = UInt128{1} << 64;  // above the root of anything below 2^128
  for (;;) {
    const UInt128 next = (r + n / r) >> 1;
    if (next >= r) break;
    r = next;
  }
  // Rounding up can reach 2^64 for n close to 2^128, which is why the result stays 128 bits wide.
  return n - r * r > r ? r + 1 : r;
}

Angle sim_atan2(int64_t dx, int64_t dz) {
  if (dx == 0 && dz == 0) return 0;
  const uint64_t p = magnitude64(dx);
  const uint64_t q = magnitude64(dz);
  const uint64_t lo = p < q ? p : q;
  const uint64_t hi = p < q ? q : p;
  // Exact in 128 bits: a 64-bit shift would overflow for differences of 2^34.
  const auto u = static_cast<uint32_t>((static_cast<UInt128>(lo) << 30) / hi);
  const uint32_t r = sim_atan_ratio(u);
  // The table covers an eighth of a turn, so a larger |dx| is measured back from the quarter. A
  // negative dz then mirrors t about the quarter and a negative dx negates it: (1, -1) goes from
  // 0x20000000 to 0x60000000, and (-1, -1) on to 0xA0000000.
  uint32_t t = q < p ? kQuarterTurn - r : r;
  if (low_word_negative(dz)) t = 0u - t - 0x80000000u;
  return low_word_negative(dx) ? 0u - t : t;
}

void sim_rotate_y(FixedVec3& out, const FixedVec3& v, Angle angle) {
  const FixedVec3 in = v;
  const Fixed s = sim_sin(angle);
  const Fixed c = sim_cos(angle);
  out.x = round16(mul(in.x, c) + mul(in.z, s));
  out.y = in.y;
  out.z = round16(mul(in.x, -s) + mul(in.z, c));
}

void sim_mat3_mul(FixedMat3& out, const FixedMat3& a, const FixedMat3& b) {
  const FixedMat3 x = a;
  const FixedMat3 y = b;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      out.m[i][j] = round16(mul(x.m[i][0], y.m[0][j]) + mul(x.m[i][1], y.m[1][j]) + mul(x.m[i][2], y.m[2][j]));
    }
  }
}

void sim_xform_compose(FixedXform& out, const FixedXform& a, const FixedXform& b) {
  // Both inputs are copied because out may be one of them, and its rotation is overwritten before
  // the translation is worked out.
  const FixedXform x = a;
  const FixedXform y = b;
  sim_mat3_mul(out.rot, x.rot, y.rot);
  const Fixed bt[3] = {y.t.x, y.t.y, y.t.z};
  Fixed t[3];
  for (int j = 0; j < 3; ++j) {
    const Fixed moved = round16(mul(x.t.x, y.rot.m[0][j]) + mul(x.t.y, y.rot.m[1][j]) + mul(x.t.z, y.rot.m[2][j]));
    // Added as unsigned so the sum wraps with defined behaviour, unlike the rotated part, which
    // saturates.
    t[j] = static_cast<Fixed>(static_cast<uint32_t>(moved) + static_cast<uint32_t>(bt[j]));
  }
  out.t = FixedVec3{t[0], t[1], t[2]};
}

void sim_mat3_from_euler(FixedMat3& out, Angle x_angle, Angle y_angle, Angle z_angle) {
  // The entries are the product of the three rotations multiplied out, so each is rounded once
  // instead of after every matrix product.
  const Fixed sa = sim_sin(x_angle), ca = sim_cos(x_angle);
  const Fixed sb = sim_sin(y_angle), cb = sim_cos(y_angle);
  const Fixed sc = sim_sin(z_angle), cc = sim_cos(z_angle);
  out.m[0][0] = round48(mul2_48(cb, cc));
  out.m[0][1] = round48(mul2_48(cb, sc));
  out.m[0][2] = -sb;
  out.m[1][0] = round48(mul3(sa, sb, cc) - mul2_48(ca, sc));
  out.m[1][1] = round48(mul3(sa, sb, sc) + mul2_48(ca, cc));
  out.m[1][2] = round48(mul2_48(sa, cb));
  out.m[2][0] = round48(mul3(ca, sb, cc) + mul2_48(sa, sc));
  out.m[2][1] = round48(mul3(ca, sb, sc) - mul2_48(sa, cc));
  out.m[2][2] = round48(mul2_48(ca, cb));
}

Angle sim_angle_from_radians(Fixed radians) {
  constexpr int64_t kAnglePerRadian = 683565276;  // round(2^32 / 2pi)
  return static_cast<Angle>(static_cast<int64_t>(round_shift128(static_cast<int64_t>(radians) * kAnglePerRadian, 16)));
}

Fixed sim_radians_from_angle(Angle angle) {
  constexpr int64_t kRadiansPerTurn = 105414357;  // round(2pi * 2^24)
  const int64_t signed_angle = static_cast<int32_t>(angle);
  // The 32 turn bits and the constant's 24 make 56 fraction bits, and dropping 40 leaves 16: a
  // quarter turn gives 105414357 / 1024, rounded to 102944, about pi / 2.
  return static_cast<Fixed>(round_shift128(signed_angle * kRadiansPerTurn, 40));
}

void sim_fixed_normalize(int32_t out[3], int64_t x, int64_t y, int64_t z, int32_t length) {
  const uint64_t ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y), uz = static_cast<uint64_t>(z);
  uint64_t s = ux * ux + uy * uy + uz * uz;  // wraps, as callers keep components below 2^31
  if (s == 0) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  // Scale the sum up by 4^k so its top bit is bit 60 or 61: the root then
  // carries 30 or more significant bits into the divisions.
  const int k = s >= (uint64_t{1} << 61) ? 0 : (std::countl_zero(s) - 2) / 2;
  s <<= 2 * k;
  const auto r = static_cast<int64_t>(sim_isqrt64(s));
  const uint64_t components[3] = {ux, uy, uz};
  for (int i = 0; i < 3; ++i) {
    // The components take the same 2^k as the root, so the scale cancels. For (3, 0, 4) at length
    // 0x10000, 3 / 5 gives 39321.6, rounded to 39322.
    const auto n = static_cast<int64_t>((components[i] << k) * static_cast<uint64_t>(static_cast<int64_t>(length)));
    int64_t q = n / r;
    const int64_t m = n % r;
    const int64_t abs_m = m < 0 ? -m : m;
    if (abs_m >= r - abs_m) q += n >= 0 ? 1 : -1;
    out[i] = saturate32(q);
  }
}

// a x b in wrapping 64-bit arithmetic.
void sim_cross64(int64_t out[3], const int64_t a[3], const int64_t b[3]) {
  auto m = [](int64_t p, int64_t q) { return static_cast<uint64_t>(p) * static_cast<uint64_t>(q); };
  out[0] = static_cast<int64_t>(m(a[1], b[2]) - m(a[2], b[1]));
  out[1] = static_cast<int64_t>(m(a[2], b[0]) - m(a[0], b[2]));
  out[2] = static_cast<int64_t>(m(a[0], b[1]) - m(a[1], b[0]));
}

int sim_shift_below_2_30(const int64_t v[3]) {
  // The OR has the same top bit as the largest magnitude, which is all the shift depends on.
  const uint64_t m = magnitude64(v[0]) | magnitude64(v[1]) | magnitude64(v[2]);
  if (m < (uint64_t{1} << 30)) return 0;
  return 34 - std::countl_zero(m);
}

int64_t sim_round_shift64(int64_t v, int n) {
  if (n == 0) return v;
  const uint64_t h = uint64_t{1} << (n - 1);
  if (v >= 0) return static_cast<int64_t>((static_cast<uint64_t>(v) + h) >> n);
  return -static_cast<int64_t>((h + magnitude64(v)) >> n);
}

// Run before normalising cross products, whose raw components could overflow the 64-bit sum of
// squares; at 30 bits, three squares stay below 2^62.
void sim_scale_below_2_30(int64_t v[3]) {
  const int n = sim_shift_below_2_30(v);
  for (int i = 0; i < 3; ++i) v[i] = sim_round_shift64(v[i], n);
}

namespace {

// -round(E . A) with the 32-bit negation of the saturated dot product.
int32_t negated_dot(const int32_t e[3], const int32_t a[3]) {
  const Fixed dot = round16(mul(e[0], a[0]) + mul(e[1], a[1]) + mul(e[2], a[2]));
  return static_cast<int32_t>(0u - static_cast<uint32_t>(dot));
}

}  // namespace

void sim_fixed_basis(int32_t out[12], const int32_t eye[3], const int32_t target[3], const int32_t up[3]) {
  int64_t d[3];
  for (int i = 0; i < 3; ++i) d[i] = static_cast<int64_t>(target[i]) - eye[i];
  int32_t f[3], s[3], u[3];
  sim_fixed_normalize(f, d[0], d[1], d[2], kFixedOne);
  const int64_t w[3] = {up[0], up[1], up[2]};
  int64_t side[3];
  // Side is up x forward, and the true up is forward x side: with up +y and forward +z, side is
  // +x. If up is parallel to the view or the target equals the eye, the cross product is zero and
  // so is the side vector.
  sim_cross64(side, w, d);
  sim_scale_below_2_30(side);
  sim_fixed_normalize(s, side[0], side[1], side[2], kFixedOne);
  const int64_t s64[3] = {s[0], s[1], s[2]};
  int64_t upward[3];
  sim_cross64(upward, d, s64);
  sim_scale_below_2_30(upward);
  sim_fixed_normalize(u, upward[0], upward[1], upward[2], kFixedOne);
  for (int i = 0; i < 3; ++i) {
    out[3 * i] = s[i];
    out[3 * i + 1] = u[i];
    out[3 * i + 2] = f[i];
  }
  out[9] = negated_dot(eye, s);
  out[10] = negated_dot(eye, u);
  out[11] = negated_dot(eye, f);
}

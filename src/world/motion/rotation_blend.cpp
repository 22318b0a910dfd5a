/*
 * Blends two transforms in integer arithmetic: both rotations become quaternions, are interpolated
 * along the shorter arc and return to a matrix, while the translations move in a straight line.
 * sim_xform_blend drives this path through the other functions. Sums of products stay at 32
 * fraction bits in 128-bit integers until they are rounded back to 16.16. Reading a matrix and
 * interpolating both end in sim_quat_normalize, so neither passes its length error on to the next
 * stage.
 */
#include "src/world/motion/rotation_blend.h"

#include <limits>

#include "src/world/fixed_math_internal.h"

namespace {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// Halves v with odd values going away from zero: 3 gives 2 and -3 gives -2. Shifting v + 1 for
// both signs would turn -3 into -1.
Fixed half_away(int64_t v) { return static_cast<Fixed>(v >= 0 ? (v + 1) >> 1 : -((1 - v) >> 1)); }

Int128 mul_wide(int64_t a, int64_t b) { return Int128{a} * b; }

// Sine of an angle with 30 fraction bits, before sim_sin's final rounding.
int64_t sine30(Angle a) {
  // The low 30 bits are the place within a quarter turn, bit 30 mirrors it and bit 31 flips the
  // sign. At 0x40000000 q is 0 and k the full quarter, the peak.
  const uint32_t q = a & 0x3FFFFFFFu;
  const uint32_t k = (a & 0x40000000u) ? 0x40000000u - q : q;
  const int64_t v = sim_quarter_wave(k);
  return (a & 0x80000000u) ? -v : v;
}

}  // namespace

void sim_mat3_from_quat(FixedMat3& out, const FixedQuat& q) {
  const int64_t x = q.x, y = q.y, z = q.z, w = q.w;
  auto off = [](Int128 sum) { return sim_round16_wide(2 * sum); };
  auto diag = [](int64_t a, int64_t b) {
    const UInt128 squares = static_cast<UInt128>(a * a) + static_cast<UInt128>(b * b);
    // 1 - 2(a² + b²) with 1.0 held as 2^32, the scale of the squares. With z = w = 46341 (about
    // 0.7071) and x = y = 0, m[0][0] rounds to 0 and m[0][1] to 65536.
    return sim_round16_wide((Int128{1} << 32) - 2 * static_cast<Int128>(squares));
  };
  FixedMat3 m;
  m.m[0][0] = diag(y, z);
  m.m[0][1] = off(mul_wide(x, y) + mul_wide(z, w));
  m.m[0][2] = off(mul_wide(x, z) - mul_wide(y, w));
  m.m[1][0] = off(mul_wide(x, y) - mul_wide(z, w));
  m.m[1][1] = diag(z, x);
  m.m[1][2] = off(mul_wide(y, z) + mul_wide(x, w));
  m.m[2][0] = off(mul_wide(x, z) + mul_wide(y, w));
  m.m[2][1] = off(mul_wide(y, z) - mul_wide(x, w));
  m.m[2][2] = diag(y, x);
  out = m;
}

void sim_quat_normalize(FixedQuat& out, const FixedQuat& p) {
  const UInt128 s =
      static_cast<UInt128>(mul_wide(p.x, p.x) + mul_wide(p.y, p.y) + mul_wide(p.z, p.z) + mul_wide(p.w, p.w));
  if (s == 0) {
    out = FixedQuat{0, 0, 0, kFixedOne};
    return;
  }
  const auto h = static_cast<Int128>(sim_isqrt_round128(s << 16));  // the length with 24 fraction bits
  // Copied first because out may be p itself. For w = 2.0 alone, s is 2^34, h is 2^25 and the
  // quotient for w is 2^16, exactly 1.0.
  const FixedQuat in = p;
  out.x = sim_round_div_wide(Int128{in.x} << 24, h);
  out.y = sim_round_div_wide(Int128{in.y} << 24, h);
  out.z = sim_round_div_wide(Int128{in.z} << 24, h);
  out.w = sim_round_div_wide(Int128{in.w} << 24, h);
}

void sim_quat_from_mat3(FixedQuat& out, const FixedMat3& mat) {
  const auto& m = mat.m;
  auto diff = [](Fixed a, Fixed b) { return (Int128{a} - b) << 16; };
  auto sum = [](Fixed a, Fixed b) { return (Int128{a} + b) << 16; };
  FixedQuat q;
  const auto tr = static_cast<int32_t>(static_cast<uint32_t>(m[0][0]) + static_cast<uint32_t>(m[1][1]) +
                                       static_cast<uint32_t>(m[2][2]));
  if (tr > 0) {
    // x is sqrt(trace + 1), which is 2w, in 16.16. The identity has a trace of 196608, giving x =
    // 131072 and w = 65536. A positive trace keeps the divisor y well away from zero.
    const int64_t x = sim_saturate_wide(
        static_cast<Int128>(sim_isqrt_round128((static_cast<UInt128>(tr) << 16) + (UInt128{1} << 32))));
    const Int128 y = 2 * x;  // 4w
    q.x = sim_round_div_wide(diff(m[1][2], m[2][1]), y);
    q.y = sim_round_div_wide(diff(m[2][0], m[0][2]), y);
    q.z = sim_round_div_wide(diff(m[0][1], m[1][0]), y);
    q.w = half_away(x);
  } else {
    // Without a positive trace w may be near zero, so the largest diagonal entry picks the
    // component to divide by; ties go to x, then y. A half turn about x (diagonal 1, -1, -1) gives
    // r = 3.0, f = 4.0 and lead = 1.0.
    int k = 2;
    if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
      k = 0;
    } else if (m[1][1] >= m[2][2]) {
      k = 1;
    }
    const int a = (k + 1) % 3, b = (k + 2) % 3;
    const auto r = static_cast<int32_t>(static_cast<uint32_t>(m[k][k]) - static_cast<uint32_t>(m[a][a]) -
                                        static_cast<uint32_t>(m[b][b]));
    Int128 f = 0;  // 4 times the leading component
    if (r > -kFixedOne && r < 32767 * kFixedOne)
      f = 2 * static_cast<Int128>(sim_isqrt_round128(static_cast<UInt128>(int64_t{r} + kFixedOne) << 16));
    auto by_f = [f](Int128 n) {
      // Outside the range accepted for r there is no divisor, so each quotient saturates by the
      // sign of its numerator, zero counting as positive, and the final normalization scales the
      // result.
      if (f == 0) return n >= 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
      return sim_round_div_wide(n, f);
    };
    const Fixed lead = f == 0 ? 0 : sim_saturate_wide((f + 2) >> 2);
    if (k == 0) {
      q = FixedQuat{lead, by_f(sum(m[0][1], m[1][0])), by_f(sum(m[0][2], m[2][0])), by_f(diff(m[1][2], m[2][1]))};
    } else if (k == 1) {
      q = FixedQuat{by_f(sum(m[0][1], m[1][0])), lead, by_f(sum(m[1][2], m[2][1])), by_f(diff(m[2][0], m[0][2]))};
    } else {
      q = FixedQuat{by_f(sum(m[2][0], m[0][2])), by_f(sum(m[1][2], m[2][1])), lead, by_f(diff(m[0][1], m[1][0]))};
    }
  }
  sim_quat_normalize(out, q);
}

Angle sim_asin(Fixed s) {
  const int64_t c = s < -kFixedOne ? -kFixedOne : (s > kFixedOne ? kFixedOne : s);
  const uint64_t ac = static_cast<uint64_t>(c < 0 ? -c : c);
  const uint64_t p = ac << 15;  // the sine with 31 fraction bits
  const uint64_t k = ac < kFixedOne ? sim_isqrt_round((uint64_t{1} << 62) - ((ac * ac) << 30)) : 0;
  if (p == 0 && k == 0) return 0;
  // Dividing the smaller of sine and cosine by the larger keeps the ratio at or below 1.0; when
  // the sine is larger, the angle is taken from the quarter turn instead. An input of 1.0 has k =
  // 0, so the ratio is 0.
  const uint64_t lo = p < k ? p : k;
  const uint64_t hi = p < k ? k : p;
  const uint32_t r = sim_atan_ratio(static_cast<uint32_t>((lo << 30) / hi));
  const uint32_t v = k >= p ? r : kQuarterTurn - r;
  return s < 0 ? 0u - v : v;
}

void sim_quat_slerp(FixedQuat& out, const FixedQuat& a_in, FixedQuat& b, Fixed t) {
  const FixedQuat a = a_in;
  const Int128 dot = mul_wide(a.x, b.x) + mul_wide(a.y, b.y) + mul_wide(a.z, b.z) + mul_wide(a.w, b.w);
  // q and -q are the same rotation. The dot has 32 fraction bits, so -0x8000 is half a 16.16 unit
  // below zero; a dot nearer zero leaves b as it is.
  if (dot <= -0x8000) {
    for (Fixed* v : {&b.x, &b.y, &b.z, &b.w}) *v = static_cast<Fixed>(0u - static_cast<uint32_t>(*v));
  }
  const int64_t da[4] = {a.x, a.y, a.z, a.w};
  const int64_t db[4] = {b.x, b.y, b.z, b.w};
  UInt128 d = 0;
  for (int i = 0; i < 4; ++i) d += static_cast<UInt128>(mul_wide(db[i] - da[i], db[i] - da[i]));
  Fixed h = 0;  // half the chord: the sine of half the angle between them
  if (d != 0) h = half_away(sim_saturate_wide(static_cast<Int128>(sim_isqrt_round128(d))));
  const Angle e = 2 * sim_asin(h);
  const int64_t v = sine30(e);
  Fixed wa = kFixedOne - t, wb = t;
  if (v >= 53698560) {  // a sine of about 0.05; closer pairs blend linearly
    const auto v16 = static_cast<int64_t>((v + 0x2000) >> 14);
    const auto angle = static_cast<int32_t>(e);
    // The weights are sin((1 - t)e) / sin(e) and sin(te) / sin(e). For e a quarter turn and t =
    // 0.5 both are about 0.707. Near e = 0 the divisor would vanish, hence the linear weights kept
    // below the limit.
    wa = sim_round_div_wide(Int128{sim_sin(static_cast<Angle>(sim_mul(kFixedOne - t, angle)))} << 16, v16);
    wb = sim_round_div_wide(Int128{sim_sin(static_cast<Angle>(sim_mul(t, angle)))} << 16, v16);
  }
  FixedQuat p;
  p.x = sim_round16_wide(mul_wide(wa, a.x) + mul_wide(wb, b.x));
  p.y = sim_round16_wide(mul_wide(wa, a.y) + mul_wide(wb, b.y));
  p.z = sim_round16_wide(mul_wide(wa, a.z) + mul_wide(wb, b.z));
  p.w = sim_round16_wide(mul_wide(wa, a.w) + mul_wide(wb, b.w));
  sim_quat_normalize(out, p);
}

void sim_xform_blend(FixedXform& out, const FixedXform& a_in, const FixedXform& b_in, Fixed t) {
  const FixedXform a = a_in, b = b_in;
  const Fixed at[3] = {a.t.x, a.t.y, a.t.z}, bt[3] = {b.t.x, b.t.y, b.t.z};
  Fixed r[3];
  for (int i = 0; i < 3; ++i) {
    // The difference is taken in 64 bits, so distant points cannot overflow it. At t = 1.0 the
    // step is the whole difference and the translation lands exactly on b.
    const Fixed step = sim_round16_wide(mul_wide(int64_t{bt[i]} - at[i], t));
    r[i] = static_cast<Fixed>(static_cast<uint32_t>(at[i]) + static_cast<uint32_t>(step));
  }
  FixedQuat qa, qb, q;
  sim_quat_from_mat3(qa, a.rot);
  sim_quat_from_mat3(qb, b.rot);
  sim_quat_slerp(q, qa, qb, t);
  sim_mat3_from_quat(out.rot, q);
  out.t = FixedVec3{r[0], r[1], r[2]};
}

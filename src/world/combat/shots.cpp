#include "src/world/combat/shots.h"

#include <bit>

#include "src/world/fixed_math_internal.h"

namespace {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

void cross(int64_t out[3], const FixedVec3& a, const FixedVec3& b) {
  const int64_t x[3] = {a.x, a.y, a.z};
  const int64_t y[3] = {b.x, b.y, b.z};
  sim_cross64(out, x, y);  // exact: each product is below 2^62
}

void unit_row(Fixed row[3], const int64_t v[3]) { sim_fixed_normalize(row, v[0], v[1], v[2], kFixedOne); }

int bit_length(UInt128 v) {
  const auto hi = static_cast<uint64_t>(v >> 64);
  return hi != 0 ? 128 - std::countl_zero(hi) : 64 - std::countl_zero(static_cast<uint64_t>(v));
}

}  // namespace

void sim_frame_from_dir(FixedMat3& out, const FixedVec3& forward, const FixedVec3& up_hint) {
  const FixedVec3 f = forward;
  int64_t r[3];
  cross(r, up_hint, f);
  sim_scale_below_2_30(r);
  FixedMat3 m;
  unit_row(m.m[0], r);
  int64_t v[3];
  cross(v, f, FixedVec3{m.m[0][0], m.m[0][1], m.m[0][2]});
  sim_scale_below_2_30(v);
  unit_row(m.m[1], v);
  sim_fixed_normalize(m.m[2], f.x, f.y, f.z, kFixedOne);
  out = m;
}

Angle sim_vector_angle(const FixedVec3& a, const FixedVec3& b) {
  int64_t c[3];
  cross(c, a, b);
  // The dot product of three such products may pass 2^63: kept in 128 bits.
  Int128 d = Int128{a.x} * b.x + Int128{a.y} * b.y + Int128{a.z} * b.z;
  const int n = sim_shift_below_2_30(c);
  if (n > 0) {
    for (int64_t& v : c) v = sim_round_shift64(v, n);
    const Int128 half = Int128{1} << (n - 1);
    d = d >= 0 ? (d + half) >> n : -((half - d) >> n);
  }
  const uint64_t len = sim_isqrt_round(static_cast<uint64_t>(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]));
  if (d == 0 && len == 0) return 0;
  const UInt128 p = d < 0 ? static_cast<UInt128>(-d) : static_cast<UInt128>(d);
  UInt128 hi = p > len ? p : UInt128{len};
  UInt128 lo = p > len ? UInt128{len} : p;
  if (hi >> 32 != 0) {
    const int shift = bit_length(hi) - 32;
    hi >>= shift;
    lo >>= shift;
  }
  const auto u = static_cast<uint32_t>((lo << 30) / hi);
  const uint32_t g = sim_atan_ratio(u);
  const uint32_t h = p < len ? kQuarterTurn - g : g;
  return d < 0 ? 0x80000000u - h : h;
}

// Integer helpers and the run walk that the stage's collision files share.
#pragma once
#include <bit>
#include <cstdint>

#include "src/world/battle_data.h"
#include "src/world/fixed_math.h"
#include "src/world/stage/collision_grid.h"
#include "src/world/wrap_math.h"

namespace stage_math {

using ::sat32;
inline int32_t wadd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wsub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline uint64_t uabs64(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }
// v / 2^s, halves away from zero (s >= 1).
inline int64_t round_shift(int64_t v, int s) {
  const uint64_t m = (uabs64(v) + (uint64_t{1} << (s - 1))) >> s;
  return v < 0 ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
}
// Half of v to nearest, halves away from zero.
inline int32_t half(int32_t v) { return sat32(round_shift(v, 1)); }
// n / m to nearest, halves away from zero; m != 0.
inline int64_t round_div(int64_t n, int64_t m) {
  if (m == -1) return static_cast<int64_t>(0 - static_cast<uint64_t>(n));
  int64_t q = n / m;
  const uint64_t r = uabs64(n % m);
  if (2 * r >= uabs64(m)) q += (n < 0) != (m < 0) ? -1 : 1;
  return q;
}
// 64-bit products and sums that wrap rather than overflow.
inline int64_t wmul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
inline int64_t wadd64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t wsub64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int sign(int64_t v) { return (v > 0) - (v < 0); }

inline FixedVec3 vsub(const FixedVec3& a, const FixedVec3& b) {
  return {wsub(a.x, b.x), wsub(a.y, b.y), wsub(a.z, b.z)};
}
inline FixedVec3 vadd(const FixedVec3& a, const FixedVec3& b) {
  return {wadd(a.x, b.x), wadd(a.y, b.y), wadd(a.z, b.z)};
}
inline bool veq(const FixedVec3& a, const FixedVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
// Products of 32-bit values summed in wrapping 64-bit arithmetic.
inline int64_t dot64(const FixedVec3& a, const FixedVec3& b) {
  const auto m = [](int32_t p, int32_t q) { return static_cast<uint64_t>(int64_t{p} * q); };
  return static_cast<int64_t>(m(a.x, b.x) + m(a.y, b.y) + m(a.z, b.z));
}
inline uint64_t len2(const FixedVec3& a) { return static_cast<uint64_t>(dot64(a, a)); }
// A 16.16 dot product rounded once and saturated.
inline int32_t dot16(const FixedVec3& a, const FixedVec3& b) { return sat32(round_shift(dot64(a, b), 16)); }
// sim_mul inline: the product fits 64 bits, rounded half away from zero by
// 16 bits and saturated, as sim_mul does it in 128.
inline Fixed mul16(Fixed a, Fixed b) {
  const int64_t v = int64_t{a} * b;
  const uint64_t m = v >= 0 ? (static_cast<uint64_t>(v) + 0x8000) >> 16 : (0x8000 - static_cast<uint64_t>(v)) >> 16;
  return sat32(v >= 0 ? static_cast<int64_t>(m) : -static_cast<int64_t>(m));
}
inline FixedVec3 vscale(const FixedVec3& v, Fixed k) { return {mul16(v.x, k), mul16(v.y, k), mul16(v.z, k)}; }
inline FixedVec3 normalize(int64_t x, int64_t y, int64_t z, int32_t length) {
  int32_t o[3];
  sim_fixed_normalize(o, x, y, z, length);
  return {o[0], o[1], o[2]};
}
inline FixedVec3 normalize(const FixedVec3& v, int32_t length) { return normalize(v.x, v.y, v.z, length); }
inline Fixed isqrt32(uint64_t n) { return sat32(static_cast<int64_t>(sim_isqrt_round(n))); }

// The signed distance normal . (p - v0), rounded once and saturated.
inline int32_t plane_distance(const FixedVec3& v0, const FixedVec3& n, const FixedVec3& p) {
  const int64_t dx = int64_t{p.x} - v0.x, dy = int64_t{p.y} - v0.y, dz = int64_t{p.z} - v0.z;
  return sat32(round_shift(wadd64(wadd64(wmul(n.x, dx), wmul(n.y, dy)), wmul(n.z, dz)), 16));
}

// The triangles of one run, in stored order: -1 ends it, other negative
// entries and entries past the triangles are skipped, the array's end ends it.
template <typename F>
void for_each_in_run(const std::vector<uint32_t>& starts, const std::vector<uint32_t>& refs, size_t triangle_count,
                     int32_t index, F&& f) {
  if (index < 0 || static_cast<size_t>(index) >= starts.size()) return;
  const auto s = static_cast<int32_t>(starts[static_cast<size_t>(index)]);
  if (s < 0) return;
  // Read once: f can't change the lists, but the compiler can't know that.
  const uint32_t* const run = refs.data();
  const size_t end = refs.size();
  for (size_t p = static_cast<size_t>(s); p < end; ++p) {
    const auto r = static_cast<int32_t>(run[p]);
    if (r == -1) return;
    if (r < 0 || static_cast<size_t>(r) >= triangle_count) continue;
    if (!f(static_cast<size_t>(r))) return;
  }
}

// The cell coordinates of a grid-frame lookup of the world point (x, y, z);
// false when x or z is outside (y is checked only when check_y).
// world_grid_cell_index, inline for the walks.
inline int32_t cell_index(int32_t value, int32_t centre, int32_t size, int32_t count) {
  if (size < 1) return -1;
  const auto half = static_cast<int32_t>(static_cast<uint32_t>(size) * static_cast<uint32_t>(count / 2));
  return wsub(wadd(half, value), centre) / size;
}
inline bool grid_coords(const BattleCollision& g, int32_t x, int32_t y, int32_t neg_z, bool check_y, int32_t c[3]) {
  c[0] = cell_index(x, g.centre.x, g.cell_size.x, 32);
  c[1] = cell_index(y, g.centre.y, g.cell_size.y, 4);
  c[2] = cell_index(neg_z, g.centre.z, g.cell_size.z, 32);
  if (static_cast<uint32_t>(c[0]) >= 32 || static_cast<uint32_t>(c[2]) >= 32) return false;
  return !check_y || static_cast<uint32_t>(c[1]) < 4;
}

enum class WalkKind { kProbe, kLine, kSegment, kSweep };

// Walks P0..P1 in samples 5.0 apart, each looked up 2.5 across; visit(cell,
// column) answers true to end the walk with its answer. False when the walk
// runs out, leaves the grid or has nothing to walk.
template <typename F>
bool walk_segment(const BattleCollision& g, const FixedVec3& p0, const FixedVec3& p1, WalkKind kind, F&& visit) {
  if (g.loaded != 1 || veq(p0, p1)) return false;
  const uint64_t l = sim_isqrt_round(len2(vsub(p1, p0)));
  if (l > static_cast<uint64_t>(kFarDistance)) return false;
  uint64_t n = 0;
  switch (kind) {
    case WalkKind::kProbe:
    case WalkKind::kLine:
      n = (l + 0x4FFFF) / 0x50000;
      break;
    case WalkKind::kSegment:
      n = 4 * l <= 0x50000 ? 0 : (4 * l - 4) / 0x50000;
      break;
    case WalkKind::kSweep:
      n = (l - 1) >> 16;
      break;
  }
  // A walk of one sample never reads its stride: most shots' walks.
  const FixedVec3 d = vsub(p1, p0);
  const FixedVec3 step = n == 0 ? FixedVec3{} : normalize(d.x, d.y, d.z, 0x50000);
  int32_t last = -1;
  for (uint64_t i = 0; i <= n; ++i) {
    const auto k = static_cast<int64_t>(i);
    const FixedVec3 s{sat32(p0.x + k * step.x), sat32(p0.y + k * step.y), sat32(p0.z + k * step.z)};
    int32_t c[3];
    if (!grid_coords(g, wadd(s.x, 0x28000), wadd(s.y, 0x28000), wsub(0x28000, s.z), true, c)) return false;
    const int32_t cell = c[0] << 7 | c[1] << 5 | c[2];
    if (kind != WalkKind::kSweep && cell == last) continue;
    last = cell;
    if (visit(cell, c[0] << 5 | c[2])) return true;
  }
  return false;
}

}  // namespace stage_math

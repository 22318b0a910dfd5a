#include "src/world/stage/collision_grid.h"

#include <algorithm>
#include <bit>

#include "src/world/stage/collision_grid_internal.h"

using namespace stage_math;

namespace {

// 0.8: below it a probe's hit is a wall.
constexpr Fixed kProbeFloorY = 52429;
// 0.05: the margin of the line and segment tests and the lift off a hit.
constexpr Fixed kLineMargin = kPreparedMargin;

// n / m as 16.16, both first scaled down when n is too large to shift.
int32_t ratio16(int64_t n, int64_t m) {
  const uint64_t an = uabs64(n);
  if (an >= (uint64_t{1} << 46)) {
    const int s = 18 - std::countl_zero(an);
    n = round_shift(n, s);
    m = round_shift(m, s);
    if (m == 0) return n >= 0 ? INT32_MAX : INT32_MIN;
  }
  return sat32(round_div(n * 65536, m));
}

// margin * 1.0 / |e|, the margin as a fraction of the edge.
int32_t margin_fraction(Fixed margin, const FixedVec3& e) {
  const uint64_t len = sim_isqrt_round(len2(e));
  if (len == 0) return margin >= 0 ? INT32_MAX : INT32_MIN;
  return sat32(round_div(int64_t{margin} * 65536, static_cast<int64_t>(len)));
}

// x * 2^30 fraction f, rounded by 30 bits.
int64_t mul30(int64_t x, int64_t f) { return round_shift(x * f, 30); }

}  // namespace

int32_t world_grid_cell_index(int32_t value, int32_t centre, int32_t size, int32_t count) {
  return cell_index(value, centre, size, count);
}

int32_t world_grid_cell_of(const BattleCollision& grid, const FixedVec3& p) {
  int32_t c[3];
  if (!grid_coords(grid, p.x, p.y, wsub(0, p.z), true, c)) return -1;
  return c[0] << 7 | c[1] << 5 | c[2];
}

uint32_t world_grid_surface_word(const BattleCollision& grid, int32_t type) {
  const int32_t k = type % 1000;
  return k >= 0 && k <= 10 ? grid.surface_bits[k] : 0;
}

int32_t world_triangle_distance(TriangleRef t, const FixedVec3& p) { return plane_distance(t.v0, t.normal, p); }

namespace {

// The two axes the projection keeps: those other than the normal's largest.
void kept_axes(const FixedVec3& n, int& a, int& b) {
  const uint64_t ax = uabs64(n.x), ay = uabs64(n.y), az = uabs64(n.z);
  if (ax >= ay && ax >= az) {
    a = 2, b = 1;
  } else if (ay >= az) {
    a = 0, b = 2;
  } else {
    a = 1, b = 0;
  }
}

int64_t axis(const FixedVec3& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

bool moderate(const FixedVec3& v) {
  constexpr int64_t kModerate = int64_t{1} << 28;
  return uabs64(v.x) < kModerate && uabs64(v.y) < kModerate && uabs64(v.z) < kModerate;
}

// How far past the triangle, on its kept axes, a crossing point can still
// pass the containment test with a margin of at most 1.0: the grown
// triangle's corners stay within 2m(1 + |long edge| / |short edge|) of it,
// bounded here through the squared lengths, plus slack for the rounding of
// the crossing and the weights. False when no such bound holds (a large
// triangle, a degenerate or too slender one).
bool triangle_reach(TriangleRef t, Fixed margin, int64_t& reach) {
  if (margin < 0 || margin > 0x10000) return false;
  if (!moderate(t.v0) || !moderate(t.v1) || !moderate(t.v2)) return false;
  reach = 64;
  const FixedVec3 e1 = vsub(t.v1, t.v0), e2 = vsub(t.v2, t.v0);
  if (margin > 0) {
    const uint64_t l1 = len2(e1), l2 = len2(e2);
    if (l1 == 0 || l2 == 0) return false;
    const uint64_t big = l1 > l2 ? l1 : l2, small = l1 > l2 ? l2 : l1;
    int64_t ratio = 1;  // a bound of |long| / |short|
    while (ratio <= 8 && big > static_cast<uint64_t>(ratio * ratio) * small) ratio *= 2;
    if (ratio > 8) return false;
    reach += 2 * int64_t{margin} * (1 + ratio) +
             ((uabs64(e1.x) + uabs64(e1.y) + uabs64(e1.z) + uabs64(e2.x) + uabs64(e2.y) + uabs64(e2.z)) >> 12);
  }
  return true;
}

// The triangle's box on kept axis c, grown by reach.
void reach_box(TriangleRef t, int c, int64_t reach, int64_t& lo, int64_t& hi) {
  const int64_t o = axis(t.v0, c), a = axis(vsub(t.v1, t.v0), c), b = axis(vsub(t.v2, t.v0), c);
  lo = o + std::min<int64_t>({0, a, b}) - reach;
  hi = o + std::max<int64_t>({0, a, b}) + reach;
}

// True when the segment's box, on the projection's two axes, lies beyond the
// triangle's reach, so no crossing point can pass the containment test. It
// only saves the crossing's divisions and roots; the answer is the same.
bool beyond_reach(TriangleRef t, const FixedVec3& p0, const FixedVec3& p1, Fixed margin) {
  int64_t reach;
  if (!moderate(p0) || !moderate(p1) || !triangle_reach(t, margin, reach)) return false;
  int k[2];
  kept_axes(t.normal, k[0], k[1]);
  for (int c : k) {
    int64_t lo, hi;
    reach_box(t, c, reach, lo, hi);
    const int64_t s0 = axis(p0, c), s1 = axis(p1, c);
    if (std::max(s0, s1) < lo || std::min(s0, s1) > hi) return true;
  }
  return false;
}

SegmentBox segment_box(const FixedVec3& p0, const FixedVec3& p1) {
  SegmentBox b;
  const int32_t* a = &p0.x;
  const int32_t* c = &p1.x;
  for (int k = 0; k < 3; ++k) b.lo[k] = std::min(a[k], c[k]), b.hi[k] = std::max(a[k], c[k]);
  b.moderate = moderate(p0) && moderate(p1);
  return b;
}

// The triangle is taken by reference below: copies of TriangleRef's four
// references stall on store forwarding in the hot loops.
TriangleProjection project(const TriangleRef& t, const FixedVec3& p) {
  TriangleProjection r;
  r.d = plane_distance(t.v0, t.normal, p);
  const FixedVec3 q = vsub(vsub(p, vscale(t.normal, r.d)), t.v0);
  const FixedVec3 e1 = vsub(t.v1, t.v0), e2 = vsub(t.v2, t.v0);
  int a, b;
  kept_axes(t.normal, a, b);
  const int64_t e1a = axis(e1, a), e1b = axis(e1, b), e2a = axis(e2, a), e2b = axis(e2, b);
  const int64_t qa = axis(q, a), qb = axis(q, b);
  r.h = wsub64(wmul(e1a, e2b), wmul(e1b, e2a));
  r.i = wsub64(wmul(e1a, qb), wmul(e1b, qa));
  r.j = wsub64(wmul(qa, e2b), wmul(qb, e2a));
  if (r.h < 0) r.h = wsub64(0, r.h), r.i = wsub64(0, r.i), r.j = wsub64(0, r.j);
  return r;
}

FixedVec3 place_at(const TriangleRef& t, const FixedVec3& p, Fixed distance) {
  const int32_t e = wsub(distance, plane_distance(t.v0, t.normal, p));
  return vadd(p, vscale(t.normal, e));
}

// Triangles of one list already found to miss this query's segment, by
// index, direct-mapped: a triangle's answer for the segment can't change
// within the query, so a later cell or column sharing it skips the test.
struct Misses {
  int32_t k[64];
  Misses() { std::fill(std::begin(k), std::end(k), -1); }
  bool known(size_t i) const { return k[i & 63] == static_cast<int32_t>(i); }
  void add(size_t i) { k[i & 63] = static_cast<int32_t>(i); }
};

// The reach test from a stored box: true when the segment can't reach.
inline bool outside_reach(const TriangleReach* r, const SegmentBox& box) {
  if (!r || !r->boxed || !box.moderate) return false;
  for (int c = 0; c < 2; ++c) {
    const int k = r->axes[c];
    if (box.hi[k] < r->lo[c] || box.lo[k] > r->hi[c]) return true;
  }
  return false;
}

// The crossing test; with r (prepared for kLineMargin) the caller has done
// the reach test by outside_reach, and the margin fractions come from r: the
// same answer without the per-triangle roots.
bool segment_hit(const TriangleRef& t, const TriangleReach* r, const FixedVec3& p0, const FixedVec3& p1, bool two_sided,
                 Fixed margin, SegmentHit& out) {
  const int64_t d0 = plane_distance(t.v0, t.normal, p0), d1 = plane_distance(t.v0, t.normal, p1);
  if ((!two_sided && d0 <= 0) || sign(d0) * sign(d1) > 0 || d0 == d1) return false;
  if (!r && beyond_reach(t, p0, p1, margin)) return false;
  const int64_t o = d0 >= d1 ? d0 : -d0;
  const int64_t q = d0 > d1 ? d0 - d1 : d1 - d0;
  const int64_t f = round_div(o * (int64_t{1} << 30), q);
  const FixedVec3 x{sat32(p0.x + mul30(int64_t{p1.x} - p0.x, f)), sat32(p0.y + mul30(int64_t{p1.y} - p0.y, f)),
                    sat32(p0.z + mul30(int64_t{p1.z} - p0.z, f))};
  const TriangleProjection pr = project(t, x);
  if (pr.h == 0) return false;
  if (margin == 0) {
    if (pr.h < 1 || pr.i < 0 || pr.j < 0 ||
        static_cast<uint64_t>(pr.i) + static_cast<uint64_t>(pr.j) > static_cast<uint64_t>(pr.h))
      return false;
  } else {
    const int64_t wt = ratio16(pr.i, pr.h), ws = ratio16(pr.j, pr.h);
    const int64_t g2 = r ? r->g2 : margin_fraction(margin, vsub(t.v2, t.v0));
    const int64_t g1 = r ? r->g1 : margin_fraction(margin, vsub(t.v1, t.v0));
    if (ws + wt - g2 - g1 > 0x10000 || g2 + wt < 0 || g1 + ws < 0) return false;
  }
  out.point = place_at(t, x, 0);
  out.fraction = sat32(round_div(o * 65536, q));
  return true;
}

void prepare_fractions(const TriangleRef& t, TriangleReach& r) {
  r.g1 = margin_fraction(kLineMargin, vsub(t.v1, t.v0));
  r.g2 = margin_fraction(kLineMargin, vsub(t.v2, t.v0));
}

TriangleReach prepare_triangle(const TriangleRef& t, bool fractions = true) {
  TriangleReach r;
  int a, b;
  kept_axes(t.normal, a, b);
  r.axes[0] = static_cast<uint8_t>(a);
  r.axes[1] = static_cast<uint8_t>(b);
  if (fractions) prepare_fractions(t, r);
  int64_t reach;
  if (!triangle_reach(t, kLineMargin, reach)) return r;
  r.boxed = 1;
  for (int c = 0; c < 2; ++c) {
    int64_t lo, hi;
    reach_box(t, r.axes[c], reach, lo, hi);
    // Moderate corners keep both within 2^30.
    r.lo[c] = static_cast<int32_t>(lo);
    r.hi[c] = static_cast<int32_t>(hi);
  }
  return r;
}

// Triangle k's prepared data, null while the grid has none for its list.
const TriangleReach* reach_of(const std::vector<TriangleReach>& reach, size_t count, size_t k) {
  return reach.size() == count ? &reach[k] : nullptr;
}

}  // namespace

void world_grid_prepare(BattleCollision& grid) {
  grid.reach.clear();
  grid.floor_reach.clear();
  for (const FixedTriangle& t : grid.triangles) grid.reach.push_back(prepare_triangle(t));
  for (const FixedTriangle& t : grid.floor_triangles) grid.floor_reach.push_back(prepare_triangle(t));
}

TriangleProjection world_triangle_project(TriangleRef t, const FixedVec3& p) { return project(t, p); }

bool world_triangle_contains(const TriangleProjection& pr) {
  return pr.h > 0 && pr.i >= 0 && pr.j >= 0 && pr.i + pr.j <= pr.h;
}

bool world_triangle_height_at(TriangleRef t, Fixed x, Fixed z, Fixed& height) {
  const int64_t px = int64_t{x} - t.v0.x, pz = int64_t{z} - t.v0.z;
  const int64_t e1x = int64_t{t.v1.x} - t.v0.x, e1z = int64_t{t.v1.z} - t.v0.z;
  const int64_t e2x = int64_t{t.v2.x} - t.v0.x, e2z = int64_t{t.v2.z} - t.v0.z;
  const int64_t k = wsub64(wmul(e1x, e2z), wmul(e1z, e2x));
  const int64_t l = wsub64(wmul(px, e1z), wmul(e1x, pz));
  const int64_t m = wsub64(wmul(px, e2z), wmul(e2x, pz));
  if (sign(k) * sign(l) > 0 || sign(m) * sign(l) > 0 || uabs64(k) < uabs64(l) + uabs64(m)) return false;
  const int64_t r = wadd64(wmul(int64_t{t.v0.x} - x, t.normal.x), wmul(int64_t{t.v0.z} - z, t.normal.z));
  if (t.normal.y == 0) {
    height = r >= 0 ? INT32_MAX : INT32_MIN;
  } else {
    height = sat32(wadd64(round_div(r, t.normal.y), t.v0.y));
  }
  return true;
}

bool world_triangle_segment_hit(TriangleRef t, const FixedVec3& p0, const FixedVec3& p1, bool two_sided, Fixed margin,
                                SegmentHit& out) {
  return segment_hit(t, nullptr, p0, p1, two_sided, margin, out);
}

TriangleReach world_triangle_prepare(TriangleRef t, bool fractions) { return prepare_triangle(t, fractions); }

void world_triangle_prepare_fractions(TriangleRef t, TriangleReach& r) { prepare_fractions(t, r); }

SegmentBox world_segment_box(const FixedVec3& p0, const FixedVec3& p1) { return segment_box(p0, p1); }

bool world_prepared_segment_hit(TriangleRef t, const TriangleReach& r, const FixedVec3& p0, const FixedVec3& p1,
                                const SegmentBox& box, bool two_sided, SegmentHit& out) {
  if (outside_reach(&r, box)) return false;
  return segment_hit(t, &r, p0, p1, two_sided, kLineMargin, out);
}

FixedVec3 world_triangle_place_at(TriangleRef t, const FixedVec3& p, Fixed distance) {
  return place_at(t, p, distance);
}

FixedVec3 sim_vector_set_component(const FixedVec3& v, const FixedVec3& n, Fixed value) {
  const int32_t e = wsub(value, dot16(v, n));
  return vadd(v, vscale(n, e));
}

FixedVec3 sim_segment_closest_point(const FixedVec3& a, const FixedVec3& b, const FixedVec3& p) {
  const FixedVec3 d = vsub(b, a);
  const uint64_t l = len2(d);
  if (l == 0) return a;
  const int64_t v = dot64(vsub(p, a), d);
  if (v <= 0) return a;
  if (static_cast<uint64_t>(v) >= l) return b;
  const int s = l < (uint64_t{1} << 32) ? 0 : 32 - std::countl_zero(l);
  const int64_t f = round_div((v >> s) << 30, static_cast<int64_t>(l >> s));
  return {sat32(a.x + mul30(d.x, f)), sat32(a.y + mul30(d.y, f)), sat32(a.z + mul30(d.z, f))};
}

const FixedTriangle* world_grid_surface_at(const BattleCollision& grid, const FixedVec3& p, Fixed max_distance,
                                           uint32_t mask) {
  if (grid.loaded != 1) return nullptr;
  const FixedTriangle* found = nullptr;
  for_each_in_run(grid.cells, grid.refs, grid.triangles.size(), world_grid_cell_of(grid, p), [&](size_t k) {
    const FixedTriangle& t = grid.triangles[k];
    if ((world_grid_surface_word(grid, t.type) & mask) == 0) return true;
    const TriangleProjection pr = world_triangle_project(t, p);
    if (pr.d < 0 || pr.d > max_distance || !world_triangle_contains(pr)) return true;
    found = &t;
    return false;
  });
  return found;
}

uint32_t world_grid_ground_height(const BattleCollision& grid, const FixedVec3& p, FixedVec3& normal, Fixed& height) {
  height = kNoGround;
  int32_t c[3];
  if (grid.loaded != 1 || grid.floor_triangles.empty() || !grid_coords(grid, p.x, p.y, wsub(0, p.z), false, c))
    return 0;
  uint32_t result = 0;
  for_each_in_run(grid.floor_cells, grid.floor_refs, grid.floor_triangles.size(), c[0] << 5 | c[2], [&](size_t k) {
    const FixedTriangle& t = grid.floor_triangles[k];
    Fixed h;
    if (!world_triangle_height_at(t, p.x, p.z, h)) return true;
    height = h;
    normal = t.normal;
    result = world_grid_surface_word(grid, t.type);
    return result == 0;
  });
  if (result == 0) height = kNoGround;
  return result;
}

uint32_t world_grid_probe_segment(const BattleCollision& grid, const FixedVec3& p0, const FixedVec3& p1,
                                  FixedVec3& point) {
  uint32_t result = 0;
  walk_segment(grid, p0, p1, WalkKind::kProbe, [&](int32_t cell, int32_t) {
    Fixed best = kFarDistance;
    for_each_in_run(grid.cells, grid.refs, grid.triangles.size(), cell, [&](size_t k) {
      const FixedTriangle& t = grid.triangles[k];
      SegmentHit hit;
      if (!world_triangle_segment_hit(t, p0, p1, true, 0, hit)) return true;
      result |= kContactFace | world_grid_surface_word(grid, t.type) |
                (t.normal.y < kProbeFloorY ? kContactWall : kContactFloor);
      const Fixed e = isqrt32(len2(vsub(hit.point, p0)));
      if (e < best) best = e, point = hit.point;
      return true;
    });
    return result != 0;
  });
  return result;
}

bool world_grid_line_test(const BattleCollision& grid, const FixedVec3& p0, const FixedVec3& p1, FixedVec3& point,
                          bool two_sided) {
  const SegmentBox box = segment_box(p0, p1);
  Misses floor_misses, misses;
  return walk_segment(grid, p0, p1, WalkKind::kLine, [&](int32_t cell, int32_t column) {
    bool hit_any = false;
    const size_t floors = grid.floor_triangles.size();
    for_each_in_run(grid.floor_cells, grid.floor_refs, floors, column, [&](size_t k) {
      SegmentHit hit;
      const TriangleReach* r = reach_of(grid.floor_reach, floors, k);
      if (outside_reach(r, box) || floor_misses.known(k)) return true;
      if (!segment_hit(grid.floor_triangles[k], r, p0, p1, two_sided, kLineMargin, hit)) {
        floor_misses.add(k);
        return true;
      }
      point = hit.point;
      hit_any = true;
      return false;
    });
    Fixed best = kFarDistance;
    const size_t count = grid.triangles.size();
    for_each_in_run(grid.cells, grid.refs, count, cell, [&](size_t k) {
      SegmentHit hit;
      const TriangleReach* r = reach_of(grid.reach, count, k);
      if (outside_reach(r, box) || misses.known(k)) return true;
      if (!segment_hit(grid.triangles[k], r, p0, p1, two_sided, kLineMargin, hit)) {
        misses.add(k);
        return true;
      }
      hit_any = true;
      const Fixed e = isqrt32(len2(vsub(hit.point, p0)));
      if (e < best) best = e, point = hit.point;
      return true;
    });
    return hit_any;
  });
}

namespace {

uint32_t triangle_segment(const BattleCollision& grid, const FixedTriangle& t, const TriangleReach* r,
                          const FixedVec3& p0, const FixedVec3& p1, bool two_sided, FixedVec3& point, Fixed& distance) {
  SegmentHit hit;
  if (!segment_hit(t, r, p0, p1, two_sided, kLineMargin, hit)) return 0;
  point = vadd(hit.point, vscale(t.normal, kLineMargin));
  distance = isqrt32(len2(vsub(point, p0)));
  return world_grid_surface_word(grid, t.type);
}

}  // namespace

uint32_t world_grid_triangle_segment(const BattleCollision& grid, const FixedTriangle& t, const FixedVec3& p0,
                                     const FixedVec3& p1, bool two_sided, FixedVec3& point, Fixed& distance) {
  return triangle_segment(grid, t, nullptr, p0, p1, two_sided, point, distance);
}

namespace {

// One list of triangles with its prepared reach data (null while the grid
// has none for it), taken once per query rather than per triangle.
struct ListView {
  const FixedTriangle* triangles;
  const TriangleReach* reach;
  size_t count;
  ListView(const std::vector<FixedTriangle>& list, const std::vector<TriangleReach>& r)
      : triangles(list.data()), reach(r.size() == list.size() ? r.data() : nullptr), count(list.size()) {}
};

// triangle_segment for entry k of a list, 0 where the stored box or the
// query's misses already answer; a new miss is noted.
[[gnu::always_inline]] inline uint32_t listed_triangle_segment(const BattleCollision& g, const ListView& list, size_t k,
                                                               const SegmentBox& box, Misses& misses,
                                                               const FixedVec3& p0, const FixedVec3& p1, bool two_sided,
                                                               FixedVec3& point, Fixed& distance) {
  const TriangleReach* r = list.reach ? list.reach + k : nullptr;
  if (outside_reach(r, box) || misses.known(k)) return 0;
  const uint32_t w = triangle_segment(g, list.triangles[k], r, p0, p1, two_sided, point, distance);
  if (w == 0) misses.add(k);
  return w;
}

// The column's first floor triangle with a word answers: word | floor-like,
// its distance into best and, nearer than 10,000.0, its point and normal.
uint32_t column_floor(const BattleCollision& g, int32_t column, const SegmentBox& box, Misses& misses,
                      const FixedVec3& p0, const FixedVec3& p1, bool two_sided, FixedVec3* point, FixedVec3& normal,
                      Fixed& best) {
  uint32_t flags = 0;
  const ListView list(g.floor_triangles, g.floor_reach);
  for_each_in_run(g.floor_cells, g.floor_refs, list.count, column, [&](size_t k) {
    const FixedTriangle& t = list.triangles[k];
    FixedVec3 q;
    Fixed e;
    const uint32_t w = listed_triangle_segment(g, list, k, box, misses, p0, p1, two_sided, q, e);
    if (w == 0) return true;
    flags = w | kContactFloor;
    best = e;
    if (e <= kFarDistance - 1) {
      if (point) *point = q;
      normal = t.normal;
    }
    return false;
  });
  return flags;
}

// Every triangle of the cell with a word sets the flags to word | wall-like;
// one nearer than best gives the point and normal.
uint32_t cell_walls(const BattleCollision& g, int32_t cell, const SegmentBox& box, Misses& misses, const FixedVec3& p0,
                    const FixedVec3& p1, bool two_sided, uint32_t flags, FixedVec3* point, FixedVec3& normal,
                    Fixed& best) {
  const ListView list(g.triangles, g.reach);
  for_each_in_run(g.cells, g.refs, list.count, cell, [&](size_t k) {
    const FixedTriangle& t = list.triangles[k];
    FixedVec3 q;
    Fixed e;
    const uint32_t w = listed_triangle_segment(g, list, k, box, misses, p0, p1, two_sided, q, e);
    if (w == 0) return true;
    flags = w | kContactWall;
    if (e < best) {
      best = e;
      if (point) *point = q;
      normal = t.normal;
    }
    return true;
  });
  return flags;
}

}  // namespace

uint32_t world_grid_segment_test(const BattleCollision& grid, const FixedVec3& p0, const FixedVec3& p1,
                                 FixedVec3& point, FixedVec3& normal, bool two_sided) {
  uint32_t flags = 0;
  const SegmentBox box = segment_box(p0, p1);
  Misses floor_misses, misses;
  int32_t last_column = -1;
  walk_segment(grid, p0, p1, WalkKind::kSegment, [&](int32_t cell, int32_t column) {
    Fixed best = kFarDistance;
    // The walk moving up or down a column meets its floors again: the first
    // visit found none, or the walk would have ended there, and none is
    // found again.
    flags = column == last_column
                ? 0
                : column_floor(grid, column, box, floor_misses, p0, p1, two_sided, &point, normal, best);
    last_column = column;
    flags = cell_walls(grid, cell, box, misses, p0, p1, two_sided, flags, &point, normal, best);
    return flags != 0;
  });
  return flags;
}

uint32_t world_grid_midpoint_test(const BattleCollision& grid, const FixedVec3& p0, const FixedVec3& p1,
                                  FixedVec3& normal) {
  const FixedVec3 m{sat32(round_shift(int64_t{p0.x} + p1.x, 1)), sat32(round_shift(int64_t{p0.y} + p1.y, 1)),
                    sat32(round_shift(int64_t{p0.z} + p1.z, 1))};
  int32_t c[3];
  if (grid.loaded != 1 || !grid_coords(grid, m.x, m.y, wsub(0, m.z), true, c)) return 0;
  Fixed column_best = kFarDistance, best = kFarDistance;
  const SegmentBox box = segment_box(p0, p1);
  Misses floor_misses, misses;
  const uint32_t result =
      column_floor(grid, c[0] << 5 | c[2], box, floor_misses, p0, p1, false, nullptr, normal, column_best);
  return cell_walls(grid, c[0] << 7 | c[1] << 5 | c[2], box, misses, p0, p1, false, result, nullptr, normal, best);
}

namespace {

// x / |D| for l = |D|^2, shifted up first for precision.
int32_t div_by_length(int64_t x, uint64_t l) {
  const int k = (std::countl_zero(l) - 2) / 2;
  int s = std::countl_zero(uabs64(x)) - 2;
  if (k < s) s = k;
  if (s < 1) s = 0;
  const auto len = static_cast<int64_t>(sim_isqrt_round(l << (2 * s)));
  if (len == 0) return 0;
  return sat32(round_div(static_cast<int64_t>(static_cast<uint64_t>(x) << s), len));
}

}  // namespace

namespace {

// The sphere's centre lies, on some axis, more than r + 16 units beyond the
// segment's box (taken from A, as the test takes it). The test's squared
// distance is exact at the ends and, between them, the sum of three
// perpendicular components each within 2 units of true while every
// difference is below 2^29 and r below 2^28; so then it exceeds r^2 and the
// test misses. Spares the four roots for spheres far off.
bool sphere_clear_of(const FixedVec3& d, const FixedVec3& w, Fixed r) {
  constexpr int64_t kModerate = int64_t{1} << 29;
  if (r < 0 || r >= (1 << 28)) return false;
  const int32_t* dv = &d.x;
  const int32_t* wv = &w.x;
  bool clear = false;
  for (int k = 0; k < 3; ++k) {
    const int64_t e = dv[k], c = wv[k];
    if (e <= -kModerate || e >= kModerate || c <= -kModerate || c >= kModerate) return false;
    const int64_t lo = e < 0 ? e : 0, hi = e < 0 ? 0 : e, reach = int64_t{r} + 16;
    clear = clear || c > hi + reach || c < lo - reach;
  }
  return clear;
}

}  // namespace

bool world_segment_vs_sphere(const FixedVec3& a, const FixedVec3& b, const FixedVec3& c, Fixed r, FixedVec3& point) {
  const FixedVec3 d = vsub(b, a), w = vsub(c, a);
  if (sphere_clear_of(d, w, r)) return false;
  const uint64_t r2 = static_cast<uint64_t>(int64_t{r} * r);
  const uint64_t l = len2(d);
  if (l == 0) {
    if (len2(w) > r2) return false;
    point = a;
    return true;
  }
  const int64_t wd = dot64(w, d);
  const int64_t t = div_by_length(wd, l);
  const int64_t c1 = div_by_length(wsub64(wmul(w.y, d.z), wmul(w.z, d.y)), l);
  const int64_t c2 = div_by_length(wsub64(wmul(w.z, d.x), wmul(w.x, d.z)), l);
  const int64_t c3 = div_by_length(wsub64(wmul(w.x, d.y), wmul(w.y, d.x)), l);
  const uint64_t p2 = static_cast<uint64_t>(c1 * c1) + static_cast<uint64_t>(c2 * c2) + static_cast<uint64_t>(c3 * c3);
  uint64_t tested = p2;
  if (wd <= 0) {
    tested = len2(w);
  } else if (dot64(vsub(a, b), vsub(c, b)) <= 0) {
    tested = len2(vsub(c, b));
  }
  if (tested > r2) return false;
  const int64_t h = p2 < r2 ? static_cast<int64_t>(sim_isqrt_round(r2 - p2)) : 0;
  int64_t e = t - h;
  if (e < 0) e = t + h;
  point = vadd(a, normalize(d, sat32(e)));
  return true;
}

#include "src/world/stage/prop_tests.h"

#include <algorithm>
#include <bit>
#include <cassert>

#include "src/world/stage/collision_grid.h"
#include "src/world/stage/collision_grid_internal.h"
#include "src/world/stage/push_out.h"
#include "src/world/stage/stage_part.h"
#include "src/world/stage_props.h"

using namespace stage_math;

namespace {

constexpr Fixed kPropCell = 15 * kFixedOne;
constexpr Fixed kPropMargin = 3277;  // 0.05
static_assert(kPropMargin == kPreparedMargin);  // the prepared shapes' tests

bool valid(int i) { return i >= 0 && i < kStagePropCount; }

}  // namespace

bool world_prop_near(const StageProp& p, const FixedVec3& at) {
  const int32_t c[3] = {at.x / kPropCell, at.y / kPropCell, at.z / kPropCell};
  for (int a = 0; a < 3; ++a)
    if (c[a] < int64_t{p.cell[a]} - 1 || c[a] > int64_t{p.cell[a]} + 1) return false;
  return true;
}

namespace {

// The stage object's prop, -1 for none.
int object_prop(const StagePart& s, int n) {
  if (n < 0 || n > 3 || s.present != 1) return -1;
  const int32_t i = s.objects[n];
  return i >= 0 && i < kStagePropCount ? i : -1;
}

}  // namespace

uint8_t world_prop_open_phase(int32_t kind) {
  if (kind == kPropKindDoor) return kPhaseDoorStart;
  if (kind == 8) return kPhaseStill;
  return kPhaseRest;
}

uint8_t world_prop_hit_phase(int32_t kind) {
  static constexpr uint8_t kPhase[9] = {1, 3, 5, 5, 5, 6, 0, 10, 11};
  return kind >= 0 && kind <= 8 ? kPhase[kind] : 0;
}

PropSegment world_prop_segment(const FixedVec3& p0, const FixedVec3& p1) {
  PropSegment g;
  g.p0 = p0;
  g.p1 = p1;
  const int64_t dx = int64_t{p1.x} - p0.x, dy = int64_t{p1.y} - p0.y, dz = int64_t{p1.z} - p0.z;
  const FixedVec3 dir = normalize(dx, dy, dz, kFixedOne);
  const uint64_t l = sim_isqrt_round(static_cast<uint64_t>(wadd64(wadd64(wmul(dx, dx), wmul(dy, dy)), wmul(dz, dz))));
  g.last = l / static_cast<uint64_t>(kPropCell);
  g.stride = {sat32(int64_t{dir.x} * 15), sat32(int64_t{dir.y} * 15), sat32(int64_t{dir.z} * 15)};
  g.start = vsub(p0, FixedVec3{wadd(dir.x, dir.x), wadd(dir.y, dir.y), wadd(dir.z, dir.z)});
  g.box = world_segment_box(g.start, p1);
  // Each axis of a sample is monotone in its index (a saturated line, then a
  // truncating division), so the first and last samples bound its cells.
  const auto k = static_cast<int64_t>(g.last);
  const int32_t* a = &p0.x;
  const int32_t* s = &g.stride.x;
  for (int c = 0; c < 3; ++c) {
    const int32_t first = a[c] / kPropCell, end = sat32(a[c] + k * s[c]) / kPropCell;
    g.cell_lo[c] = first < end ? first : end;
    g.cell_hi[c] = first < end ? end : first;
  }
  return g;
}

namespace {

void prepare(const StageProp& prop, PreparedShape& shape) {
  if (shape.ready) return;
  shape = PreparedShape{};
  for (int k = 0; k < 12; ++k) {
    const TriangleReach& r = shape.reach[k] = world_triangle_prepare(prop.shape[k], false);
    if (!r.boxed) {
      shape.loose = static_cast<uint16_t>(shape.loose | 1u << k);
      continue;
    }
    const int d = 3 - r.axes[0] - r.axes[1];
    assert(r.axes[0] == kShapeGroupAxes[d][0] && r.axes[1] == kShapeGroupAxes[d][1]);
    for (int32_t c : {prop.shape[k].normal.x, prop.shape[k].normal.y, prop.shape[k].normal.z})
      shape.normal_max = std::max(shape.normal_max, static_cast<uint32_t>(uabs64(c)));
    const bool first = shape.group[d] == 0;
    shape.group[d] = static_cast<uint16_t>(shape.group[d] | 1u << k);
    for (int c = 0; c < 2; ++c) {
      shape.group_axes[d][c] = r.axes[c];
      shape.group_lo[d][c] = first ? r.lo[c] : std::min(shape.group_lo[d][c], r.lo[c]);
      shape.group_hi[d][c] = first ? r.hi[c] : std::max(shape.group_hi[d][c], r.hi[c]);
    }
  }
  world_shape_corner_box(prop.shape, shape.corner_lo, shape.corner_hi);
  shape.ready = true;
}

// A face pass pushes a sphere off triangle t only when its centre P lies
// within the radius r in front of the plane (0 <= d < r) and P - d n, less
// v0, has its kept axes' weights inside the triangle: exactly computed, as
// every product below fits 64 bits, so those two coordinates lie in the
// triangle's box, within its reach box and its group's union. P's own then
// lie within |d n| + 1 of it on each kept axis. Needs P, r and n moderate so
// that nothing wraps (a boxed triangle's corners are); otherwise all twelve.
uint32_t faces_in_reach(const PreparedShape& shape, const FixedVec3& p, Fixed r) {
  constexpr int64_t kModerate = int64_t{1} << 28;
  if (r < 0 || r >= kModerate || shape.normal_max > (1u << 17) || uabs64(p.x) >= kModerate ||
      uabs64(p.y) >= kModerate || uabs64(p.z) >= kModerate)
    return 0xFFF;
  const int32_t m = static_cast<int32_t>((int64_t{shape.normal_max} * r >> 16) + 2);
  SegmentBox box;
  const int32_t* c = &p.x;
  for (int k = 0; k < 3; ++k) box.lo[k] = c[k] - m, box.hi[k] = c[k] + m;
  box.moderate = true;
  return world_shape_in_reach(shape, box);
}

// The near walk and the shape test; without a prepared shape each triangle
// test works out its own reach and margin fractions. Both tests only reject,
// so a prepared shape's reach is asked first: it is the cheaper.
bool segment_vs_prop(const StageProp& prop, const PropSegment& g, PreparedShape* shape, bool two_sided, PropHit& out) {
  if (prop.flags & kPropGone) return false;
  if (shape) prepare(prop, *shape);
  uint32_t tested = shape ? world_shape_in_reach(*shape, g.box) : 0xFFF;
  if (tested == 0) return false;
  if (!world_prop_cells_reach(prop, g)) return false;
  bool near = false;
  for (uint64_t j = 0; j <= g.last && !near; ++j) {
    const auto k = static_cast<int64_t>(j);
    near = world_prop_near(
        prop, {sat32(g.p0.x + k * g.stride.x), sat32(g.p0.y + k * g.stride.y), sat32(g.p0.z + k * g.stride.z)});
  }
  if (!near) return false;
  bool hit_any = false;
  for (; tested != 0; tested &= tested - 1) {
    const int k = std::countr_zero(tested);
    const ShapeTriangle& t = prop.shape[k];
    SegmentHit hit;
    if (shape) {
      if (!world_prepared_segment_hit(t, world_shape_triangle(prop, *shape, k), g.start, g.p1, g.box, two_sided, hit))
        continue;
    } else if (!world_triangle_segment_hit(t, g.start, g.p1, two_sided, kPropMargin, hit)) {
      continue;
    }
    const FixedVec3 q = vadd(hit.point, vscale(t.normal, kPropMargin));
    const Fixed e = isqrt32(len2(vsub(q, g.start)));
    if (hit_any && e >= out.distance) continue;
    out = PropHit{q, k, e};
    hit_any = true;
  }
  return hit_any;
}

}  // namespace

bool world_segment_vs_prop(const StageProp& prop, const FixedVec3& p0, const FixedVec3& p1, bool two_sided,
                           PropHit& out) {
  if (prop.flags & kPropGone) return false;
  return segment_vs_prop(prop, world_prop_segment(p0, p1), nullptr, two_sided, out);
}

bool world_segment_vs_prop(const StageProp& prop, const PropSegment& segment, bool two_sided, PropHit& out) {
  return segment_vs_prop(prop, segment, nullptr, two_sided, out);
}

bool world_segment_vs_prop(const StageProp& prop, const PropSegment& segment, PreparedShape& shape, bool two_sided,
                           PropHit& out) {
  return segment_vs_prop(prop, segment, &shape, two_sided, out);
}

void world_prepare_shape(const StageProp& prop, PreparedShape& shape) { prepare(prop, shape); }

uint32_t world_shape_faces_in_reach(const PreparedShape& shape, const FixedVec3& centre, Fixed radius) {
  return faces_in_reach(shape, centre, radius);
}

void world_shape_make_fractions(const StageProp& prop, PreparedShape& shape, int k) {
  world_triangle_prepare_fractions(prop.shape[k], shape.reach[k]);
  shape.fractions = static_cast<uint16_t>(shape.fractions | 1u << k);
}

int32_t world_prop_shot(StagePart& s, int i, uint8_t& out) {
  out = 0;
  if (!valid(i)) return 0;
  StageProp& p = s.props[i];
  if (p.phase != kPhaseRest) return 0;
  p.flags |= kPropHit;
  p.phase = world_prop_hit_phase(p.kind);
  out = p.kind == 5 || p.kind == 6 || p.kind == 8 ? 0 : 1;
  if (p.kind < 0 || p.kind > 7 || !s.table) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(s.table->prop_scores[p.kind]) * 10u);
}

void world_prop_hit(StagePart& s, int i) {
  if (!valid(i)) return;
  StageProp& p = s.props[i];
  if ((p.flags & kPropGone) || p.phase != kPhaseRest) return;
  p.flags |= kPropHit;
  p.phase = world_prop_hit_phase(p.kind);
}

bool world_trigger_stage_object(StagePart& s, int n) {
  const int i = object_prop(s, n);
  if (i < 0 || s.props[i].phase == kPhaseDoorOpen) return false;
  StageProp& p = s.props[i];
  p.flags |= kPropTriggered;
  p.timer = p.phase != kPhaseRest ? wsub(60, p.timer) : 0;
  p.phase = world_prop_open_phase(p.kind);
  return true;
}

bool world_close_stage_object(StagePart& s, int n) {
  const int i = object_prop(s, n);
  if (i < 0 || s.props[i].phase != kPhaseDoorOpen || s.props[i].timer < 60) return false;
  const int j = world_prop_partner(s, i);
  for (int k : {i, j}) {
    if (k < 0) continue;
    StageProp& p = s.props[k];
    p.flags = (p.flags & ~0x12C0u) | 0x1080u;
    p.timer = 0;
    p.phase = kPhaseDoorClose;
  }
  return true;
}

bool world_stage_object_idle(const StagePart& s, int n) {
  const int i = object_prop(s, n);
  return i < 0 || s.props[i].phase == kPhaseRest;
}

/*
 * Pushes a sphere out of triangles, those of the stage grid or the twelve of a prop's shape, and
 * reports the contacts as bits. Faces are tried first, then edges, then vertices, and a later kind
 * is skipped once an earlier one has settled the body. A swept test along the step's path catches
 * bodies fast enough to pass a triangle: props run it before the pushes, while the grid's is a
 * separate call made before the grid push. The tests share one ContactBody and change its position
 * and velocity in place, so the order of the triangles matters.
 */
#include "src/world/stage/push_out.h"

#include <algorithm>

#include "src/world/stage/collision_grid_internal.h"
#include "src/world/stage/prop_tests.h"

using namespace stage_math;

namespace {

__extension__ typedef __int128 Int128;

constexpr Fixed kFloorY = 0xC000;       // above 0.75 a face is a floor
constexpr Fixed kWallClearance = 6554;  // walls push 0.1 further out
constexpr Fixed kShapeMargin = 3277;    // 0.05
constexpr Fixed kSweepMargin = 0x75300000;
constexpr int32_t kMinRebound = 66;  // slower rebounds are dropped

// The inward speed off a face sent back by bounce; the velocity untouched
// when the body doesn't move into it.
void rebound(ContactBody& b, const FixedVec3& normal) {
  const int64_t w = dot64(normal, b.vel);
  if (w >= 0) return;
  // The dot product has 32 fraction bits; this rounds the inward speed back to 16. Moving in at
  // 1.0 gives m = 65536, and a bounce of 6554 sends the body out at about 0.1. With that bounce,
  // inward speeds below about 0.01 end at rest on the face.
  const int64_t m = (0x8000 - w) >> 16;
  if (m == 0) return;
  const Fixed k = sim_mul(sat32(m), b.bounce);
  b.vel = sim_vector_set_component(b.vel, normal, k < kMinRebound ? 0 : k);
}

}  // namespace

void world_shape_corner_box(const ShapeTriangle (&shape)[12], int32_t lo[3], int32_t hi[3]) {
  // In locals: stores through lo and hi could alias the corners.
  int32_t l[3], h[3];
  for (int a = 0; a < 3; ++a) l[a] = h[a] = (&shape[0].v0.x)[a];
  for (const ShapeTriangle& t : shape) {
    for (const FixedVec3* v : {&t.v0, &t.v1, &t.v2}) {
      l[0] = std::min(l[0], v->x), h[0] = std::max(h[0], v->x);
      l[1] = std::min(l[1], v->y), h[1] = std::max(h[1], v->y);
      l[2] = std::min(l[2], v->z), h[2] = std::max(h[2], v->z);
    }
  }
  std::copy_n(l, 3, lo);
  std::copy_n(h, 3, hi);
}

uint32_t world_sphere_vs_face(TriangleRef t, uint32_t word, ContactBody& body) {
  // The projection's own distance, first: most faces are out of reach.
  const int32_t d = plane_distance(t.v0, t.normal, body.pos);
  // A centre behind the plane has d < 0 and is left alone, so a face pushes only from its front.
  if (d < 0 || d >= body.radius) return 0;
  const TriangleProjection pr = world_triangle_project(t, body.pos);
  if (pr.d < 0 || pr.d >= body.radius || !world_triangle_contains(pr)) return 0;
  rebound(body, t.normal);
  const bool floor = t.normal.y > kFloorY;
  // A wall leaves a body of radius 1.0 at 1.1 off the plane, clear of the d < radius test; a floor
  // leaves it at exactly 1.0.
  body.pos = world_triangle_place_at(t, body.pos, floor ? body.radius : wadd(body.radius, kWallClearance));
  return kContactFace | (floor ? kContactFloor : kContactWall) | word;
}

bool world_sphere_vs_edges(TriangleRef t, ContactBody& body) {
  const FixedVec3* corners[4] = {&t.v0, &t.v1, &t.v2, &t.v0};
  const uint64_t r2 = static_cast<uint64_t>(int64_t{body.radius} * body.radius);
  for (int e = 0; e < 3; ++e) {
    const FixedVec3& a = *corners[e];
    const FixedVec3& b = *corners[e + 1];
    const FixedVec3 d = vsub(b, a);
    const uint64_t l = len2(d);
    // The cast folds two checks into one: a centre before the edge's start gives a negative dot,
    // which becomes a huge unsigned value and fails like one past the end. Those cases are left to
    // the vertex pass. A zero-length edge has no direction and is skipped.
    if (l == 0 || static_cast<uint64_t>(dot64(vsub(body.pos, a), d)) > l) continue;
    const FixedVec3 c = sim_segment_closest_point(a, b, body.pos);
    // A centre exactly on the edge gives no direction to push in. The radius needs its own check
    // because r2 is positive for a negative radius too.
    if (veq(c, body.pos) || body.radius <= 0 || len2(vsub(body.pos, c)) >= r2) continue;
    const FixedVec3 n = normalize(vsub(body.pos, c), kFixedOne);
    body.pos = vadd(c, vscale(n, body.radius));
    body.vel = sim_vector_set_component(body.vel, n, 0);
    return true;
  }
  return false;
}

bool world_sphere_vs_vertices(TriangleRef t, ContactBody& body) {
  if (body.radius < 1) return false;
  const uint64_t r2 = static_cast<uint64_t>(int64_t{body.radius} * body.radius);
  for (const FixedVec3* v : {&t.v0, &t.v1, &t.v2}) {
    if (veq(*v, body.pos)) continue;
    const FixedVec3 o = vsub(body.pos, *v);
    if (len2(o) >= r2) continue;
    const int64_t e = static_cast<int64_t>(sim_isqrt_round(len2(o)));
    // The offset grows by the share of the radius still missing: with radius 1.0 and distance 0.5,
    // f is 0.5, the centre moves 0.25 and ends 0.75 from the corner.
    const Fixed f = sat32(round_div((body.radius - e) * 65536, body.radius));
    body.pos = vadd(body.pos, vscale(o, f));
    const FixedVec3 n = normalize(o, kFixedOne);
    const int32_t along = dot16(n, body.vel);
    // Unlike rebound, this takes the speed without its sign, so the result points away from the
    // corner whichever way the body was moving.
    const Fixed k = sim_mul(body.bounce, along < 0 ? sat32(-int64_t{along}) : along);
    body.vel = sim_vector_set_component(body.vel, n, k < kMinRebound ? 0 : k);
    return true;
  }
  return false;
}

uint32_t world_grid_push_sphere(const BattleCollision& grid, ContactBody& body) {
  if (grid.loaded != 1) return 0;
  // The cell is taken once, so all three passes use the same triangles even after a push has moved
  // the centre.
  const int32_t cell = world_grid_cell_of(grid, body.pos);
  uint32_t result = 0;
  const size_t count = grid.triangles.size();
  for_each_in_run(grid.cells, grid.refs, count, cell, [&](size_t k) {
    const FixedTriangle& t = grid.triangles[k];
    result |= world_sphere_vs_face(t, world_grid_surface_word(grid, t.type), body);
    return true;
  });
  // Only a wall ends the work here. A body resting on a floor goes on to the edges, so it can
  // still be pushed off one beside it.
  if (result & kContactWall) return result;
  for_each_in_run(grid.cells, grid.refs, count, cell, [&](size_t k) {
    const FixedTriangle& t = grid.triangles[k];
    if (world_sphere_vs_edges(t, body)) result |= kContactEdge | world_grid_surface_word(grid, t.type);
    return true;
  });
  if (result & (kContactWall | kContactEdge)) return result;
  for_each_in_run(grid.cells, grid.refs, count, cell, [&](size_t k) {
    const FixedTriangle& t = grid.triangles[k];
    if (world_sphere_vs_vertices(t, body)) result |= kContactVertex | world_grid_surface_word(grid, t.type);
    return true;
  });
  return result;
}

namespace {

// The body's centre lies, on some axis, more than its radius + 2 beyond the
// box of the shape's corners (lo, hi), every value below 2^29 (so no difference
// wraps): then no edge's closest point, which lies in that box, and no
// corner is within the radius.
bool clear_of_corners(const int32_t lo[3], const int32_t hi[3], const ContactBody& body) {
  constexpr int32_t kModerate = 1 << 29;
  if (body.radius < 0 || body.radius >= kModerate) return false;
  const int32_t* p = &body.pos.x;
  bool clear = false;
  for (int a = 0; a < 3; ++a) {
    // For values this large the answer is false, which costs only time: the edge and vertex tests
    // then run in full.
    if (lo[a] <= -kModerate || hi[a] >= kModerate || p[a] <= -kModerate || p[a] >= kModerate) return false;
    const int64_t reach = int64_t{body.radius} + 2;
    clear = clear || p[a] < lo[a] - reach || p[a] > hi[a] + reach;
  }
  return clear;
}

// The swept triangle t stops the body radius + 0.05 off its plane.
void swept_stop(const ShapeTriangle& t, ContactBody& body) {
  rebound(body, t.normal);
  body.pos = world_triangle_place_at(t, body.pos, wadd(body.radius, kShapeMargin));
}

// The faces, edges and vertices of a shape whose swept pass found nothing;
// the corner box comes from the prepared shape when there is one.
uint32_t push_out_of_shape(const BattleCollision& grid, const ShapeTriangle (&shape)[12], const PreparedShape* prepared,
                           ContactBody& body) {
  uint32_t result = 0;
  const uint32_t word = grid.surface_bits[0];
  if (prepared) {
    // A face that moves the body gives the later faces a new centre.
    uint32_t faces = world_shape_faces_in_reach(*prepared, body.pos, body.radius);
    for (int k = 0; k < 12; ++k) {
      if ((faces >> k & 1) == 0) continue;
      const uint32_t r = world_sphere_vs_face(shape[k], word, body);
      if (r == 0) continue;
      result |= r;
      // The mask belongs to the old centre, so it is made again after each push; faces already
      // passed aren't tried twice.
      faces = world_shape_faces_in_reach(*prepared, body.pos, body.radius);
    }
  } else {
    for (const ShapeTriangle& t : shape) result |= world_sphere_vs_face(t, word, body);
  }
  // Here a floor ends the work as well as a wall, unlike in world_grid_push_sphere.
  if (result) return result;
  int32_t lo[3], hi[3];
  if (prepared) {
    std::copy_n(prepared->corner_lo, 3, lo);
    std::copy_n(prepared->corner_hi, 3, hi);
  } else {
    world_shape_corner_box(shape, lo, hi);
  }
  if (clear_of_corners(lo, hi, body)) return result;
  bool moved = false;
  // The |= on a bool doesn't stop at the first hit, so each triangle is tried against the body as
  // the earlier ones left it.
  for (const ShapeTriangle& t : shape) moved |= world_sphere_vs_edges(t, body);
  if (moved) return uint32_t{kContactEdge};
  for (const ShapeTriangle& t : shape) moved |= world_sphere_vs_vertices(t, body);
  return moved ? uint32_t{kContactVertex} : 0u;
}

}  // namespace

uint32_t world_shape_push_sphere(const BattleCollision& grid, const ShapeTriangle (&shape)[12], ContactBody& body) {
  uint32_t result = 0;
  for (const ShapeTriangle& t : shape) {
    SegmentHit hit;
    if (!world_triangle_segment_hit(t, body.prev_pos, body.pos, false, kShapeMargin, hit)) continue;
    // Moving the body shortens or bends the path from prev_pos, and the later triangles are tested
    // against that new path. The result is kContactSwept alone, without a floor, wall or surface
    // bit.
    swept_stop(t, body);
    result |= kContactSwept;
  }
  return result ? result : push_out_of_shape(grid, shape, nullptr, body);
}

uint32_t world_shape_push_sphere(const BattleCollision& grid, const StageProp& prop, PreparedShape& prepared,
                                 ContactBody& body) {
  static_assert(kShapeMargin == kPreparedMargin);
  // The reach mask and triangle data below need a ready shape; a shape that is already prepared
  // returns at once.
  world_prepare_shape(prop, prepared);
  uint32_t result = 0;
  SegmentBox box = world_segment_box(body.prev_pos, body.pos);
  uint32_t tested = world_shape_in_reach(prepared, box);
  for (int k = 0; k < 12; ++k) {
    if ((tested >> k & 1) == 0) continue;
    const ShapeTriangle& t = prop.shape[k];
    SegmentHit hit;
    if (!world_prepared_segment_hit(t, world_shape_triangle(prop, prepared, k), body.prev_pos, body.pos, box, false,
                                    hit))
      continue;
    swept_stop(t, body);
    result |= kContactSwept;
    // The body moved: the later triangles see its new segment.
    box = world_segment_box(body.prev_pos, body.pos);
    tested = world_shape_in_reach(prepared, box);
  }
  return result ? result : push_out_of_shape(grid, prop.shape, &prepared, body);
}

namespace {

// P0..P1 passes the edge E0 -> E1 on the inner side (exact).
bool inside_edge(const FixedVec3& e0, const FixedVec3& e1, const FixedVec3& p0, const FixedVec3& p1) {
  const int64_t a[3] = {int64_t{e1.x} - e0.x, int64_t{e1.y} - e0.y, int64_t{e1.z} - e0.z};
  const int64_t b[3] = {int64_t{p1.x} - e0.x, int64_t{p1.y} - e0.y, int64_t{p1.z} - e0.z};
  const int64_t c[3] = {int64_t{p0.x} - e0.x, int64_t{p0.y} - e0.y, int64_t{p0.z} - e0.z};
  const Int128 x = static_cast<Int128>(a[1]) * b[2] - static_cast<Int128>(a[2]) * b[1];
  const Int128 y = static_cast<Int128>(a[2]) * b[0] - static_cast<Int128>(a[0]) * b[2];
  const Int128 z = static_cast<Int128>(a[0]) * b[1] - static_cast<Int128>(a[1]) * b[0];
  // The cross product fits 64 bits for coordinates below 2^31; the dot needs 128.
  const auto w = [](Int128 v) { return static_cast<Int128>(static_cast<int64_t>(v)); };
  // The sign tells on which side of the edge the line passes, and zero counts as inside. For the
  // edge (0,0,0) to (1,0,0) and a line from z = 1 to z = -1 at x = 0, y = 1 gives 2 and y = -1
  // gives -2.
  return w(x) * c[0] + w(y) * c[1] + w(z) * c[2] >= 0;
}

}  // namespace

uint32_t world_grid_sweep_body(const BattleCollision& grid, const FixedVec3& p0, const FixedVec3& p1,
                               ContactBody& body) {
  uint32_t flags = 0;
  walk_segment(grid, p0, p1, WalkKind::kSweep, [&](int32_t cell, int32_t) {
    Fixed best = kFarDistance;
    for_each_in_run(grid.cells, grid.refs, grid.triangles.size(), cell, [&](size_t k) {
      const FixedTriangle& t = grid.triangles[k];
      const int32_t k0 = plane_distance(t.v[0], t.normal, p0), k1 = plane_distance(t.v[0], t.normal, p1);
      // Skips segments whose ends lie strictly on the same side (3 and 1), or at equal distance,
      // which includes lying in the plane. Ends at 3 and -2, or one on the plane, go on.
      if (sign(k0) * sign(k1) > 0 || k0 == k1) return true;
      // Swapping P0 and P1 flips all three signs, so a crossing well inside the triangle is
      // accepted from one side only, although the hit test below is asked for both.
      if (!inside_edge(t.v[0], t.v[2], p0, p1) || !inside_edge(t.v[2], t.v[1], p0, p1) ||
          !inside_edge(t.v[1], t.v[0], p0, p1))
        return true;
      SegmentHit hit;
      if (!world_triangle_segment_hit(t, p0, p1, true, kSweepMargin, hit)) return true;
      const Fixed e = isqrt32(len2(vsub(hit.point, p0)));
      const FixedVec3 v = sim_vector_set_component(body.vel, t.normal, 0);
      // The bits of each crossed triangle in the cell are kept, even when a nearer one decides the
      // position.
      flags |= kContactSwept | (t.normal.y < kFloorY + 1 ? kContactWall : kContactFloor) |
               world_grid_surface_word(grid, t.type);
      if (e < best) {
        // P1 is a reference, and fighter_contact_step passes the body's own pos for it, so after
        // this store the cell's later triangles are tested against the moved end.
        body.pos = vadd(hit.point, vscale(t.normal, body.radius));
        body.vel = v;
        best = e;
      }
      return true;
    });
    // The walk stops at the first cell with a hit; best therefore compares hits within one cell
    // only.
    return flags != 0;
  });
  return flags;
}

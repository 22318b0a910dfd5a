// Queries on the fight's collision grid and the triangle primitives beneath
// them: the triangles of a point's cell, the ground under a point, a surface
// under a point, segments tested along the cells they cross, and a segment
// against a sphere for shots.
//
// The grid is 32 x 4 x 32 cells over a 32 x 32 floor plan; cells are laid out
// in the grid's own frame, the world frame with z negated, while vertices and
// normals are stored in the world frame. A triangle's normal marks its front
// side; the signed distance of P is normal . (P - v0), summed in 64 bits and
// rounded once. Every query is a pure function of its arguments and the grid:
// no allocation, no floating point, and the order in which cells and
// triangles are visited and ties are broken is part of the replay contract.
// A grid whose `loaded` is not 1 answers nothing (null, 0 or false).
#pragma once
#include <cstdint>

#include "src/world/battle_data.h"
#include "src/world/fixed_math.h"
#include "src/world/stage.h"

// Contact flags, OR-ed with the surface bit words of the triangles touched.
enum : uint32_t {
  kContactFace = 0x01,    // a face pushed the sphere, or a probe hit any triangle
  kContactEdge = 0x02,    // an edge pushed the sphere
  kContactVertex = 0x04,  // a vertex pushed the sphere
  kContactFloor = 0x08,   // the surface touched is floor-like
  kContactWall = 0x10,    // the surface touched is wall-like
  kContactSwept = 0x20,   // a swept test stopped the body
};

// 1,000.0 below the origin: the ground height where there is none.
inline constexpr Fixed kNoGround = -65536000;
// 10,000.0: the longest segment walked, and the "nothing nearer" distance.
inline constexpr Fixed kFarDistance = 655360000;

// One triangle of the grid or of a prop shape, seen through its four vectors.
struct TriangleRef {
  const FixedVec3& v0;
  const FixedVec3& v1;
  const FixedVec3& v2;
  const FixedVec3& normal;
  TriangleRef(const FixedTriangle& t) : v0(t.v[0]), v1(t.v[1]), v2(t.v[2]), normal(t.normal) {}
  TriangleRef(const ShapeTriangle& t) : v0(t.v0), v1(t.v1), v2(t.v2), normal(t.normal) {}
};

// A point projected into a triangle's plane: its distance d and the area
// numerators; i / h weighs v2 and j / h weighs v1.
struct TriangleProjection {
  int32_t d = 0;
  int64_t h = 0, i = 0, j = 0;
};

struct SegmentHit {
  FixedVec3 point;
  Fixed fraction = 0;  // 0 at the segment's start, 0x10000 at its end
};

// ---- cells and surface words ----

// (size * (count / 2) + v - centre) / size in wrapping 32-bit arithmetic,
// truncating; callers test 0 <= c < count. A size below 1 (refused by the
// grid check) gives -1.
int32_t world_grid_cell_index(int32_t value, int32_t centre, int32_t size, int32_t count);
// The cell index x << 7 | y << 5 | z of the world point, -1 outside.
int32_t world_grid_cell_of(const BattleCollision& grid, const FixedVec3& p);
// The surface word of a grid triangle's type (type % 1000, signed); 0 for a
// class outside 0..10.
uint32_t world_grid_surface_word(const BattleCollision& grid, int32_t type);

// Fills the grid's per-triangle reach data for the line, segment and
// midpoint tests (the loader calls it); the answers are the same without it,
// only slower. Call it again after changing the triangles.
void world_grid_prepare(BattleCollision& grid);

// ---- triangle primitives ----

int32_t world_triangle_distance(TriangleRef t, const FixedVec3& p);  // saturated
TriangleProjection world_triangle_project(TriangleRef t, const FixedVec3& p);
bool world_triangle_contains(const TriangleProjection& pr);  // edges and vertices inside
// The height of the floor triangle's plane at (x, z) when the plan point lies
// in its plan outline.
bool world_triangle_height_at(TriangleRef t, Fixed x, Fixed z, Fixed& height);
// Where P0..P1 crosses the triangle's plane inside its outline grown by
// margin; one-sided tests need P0 in front.
bool world_triangle_segment_hit(TriangleRef t, const FixedVec3& p0, const FixedVec3& p1, bool two_sided, Fixed margin,
                                SegmentHit& out);
// The margin the prepared tests below are made for: 0.05.
inline constexpr Fixed kPreparedMargin = 3277;
// The triangle's reach box and margin fractions for tests of kPreparedMargin;
// without fractions (their two roots) until world_triangle_prepare_fractions.
TriangleReach world_triangle_prepare(TriangleRef t, bool fractions = true);
void world_triangle_prepare_fractions(TriangleRef t, TriangleReach& r);
// A segment's own share of the prepared reach test, once for many triangles.
struct SegmentBox {
  int32_t lo[3], hi[3];
  bool moderate;
};
SegmentBox world_segment_box(const FixedVec3& p0, const FixedVec3& p1);
// world_triangle_segment_hit with kPreparedMargin from the prepared
// triangle and P0..P1's box: the same answer and hit, without the per-test
// roots.
bool world_prepared_segment_hit(TriangleRef t, const TriangleReach& r, const FixedVec3& p0, const FixedVec3& p1,
                                const SegmentBox& box, bool two_sided, SegmentHit& out);
// P moved along the normal to signed distance `distance` from the plane.
FixedVec3 world_triangle_place_at(TriangleRef t, const FixedVec3& p, Fixed distance);
// v with its component along the unit n replaced by `value`.
FixedVec3 sim_vector_set_component(const FixedVec3& v, const FixedVec3& n, Fixed value);
FixedVec3 sim_segment_closest_point(const FixedVec3& a, const FixedVec3& b, const FixedVec3& p);

// ---- grid queries ----

// The first triangle of P's cell whose surface word shares a bit with mask
// and that P lies above by 0..max_distance; null for none.
const FixedTriangle* world_grid_surface_at(const BattleCollision& grid, const FixedVec3& p, Fixed max_distance,
                                           uint32_t mask);
// The surface word of the ground under P (0 for none, height kNoGround).
uint32_t world_grid_ground_height(const BattleCollision& grid, const FixedVec3& p, FixedVec3& normal, Fixed& height);
// Flags of the nearest hit in the first cell along P0..P1 that has one.
uint32_t world_grid_probe_segment(const BattleCollision& grid, const FixedVec3& p0, const FixedVec3& p1,
                                  FixedVec3& point);
bool world_grid_line_test(const BattleCollision& grid, const FixedVec3& p0, const FixedVec3& p1, FixedVec3& point,
                          bool two_sided);
uint32_t world_grid_segment_test(const BattleCollision& grid, const FixedVec3& p0, const FixedVec3& p1,
                                 FixedVec3& point, FixedVec3& normal, bool two_sided);
// A short segment tested only in the cell of its midpoint.
uint32_t world_grid_midpoint_test(const BattleCollision& grid, const FixedVec3& p0, const FixedVec3& p1,
                                  FixedVec3& normal);
// The triangle's surface word on a hit (0 for a miss or a zero word), the
// point lifted 0.05 off the surface and its distance from P0.
uint32_t world_grid_triangle_segment(const BattleCollision& grid, const FixedTriangle& t, const FixedVec3& p0,
                                     const FixedVec3& p1, bool two_sided, FixedVec3& point, Fixed& distance);
// Where A..B first enters the sphere (C, r); from inside, where it leaves.
bool world_segment_vs_sphere(const FixedVec3& a, const FixedVec3& b, const FixedVec3& c, Fixed r, FixedVec3& point);

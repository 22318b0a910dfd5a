// Spheres kept out of the stage's solids: a ContactBody moved out of the
// triangles of its cell of the collision grid, or out of a prop's twelve-
// triangle shape, faces first, then edges, then vertices; and a fast body's
// centre swept along its step so that it cannot pass through a wall. Each
// triangle test sees the body as the tests before it left it, so the order
// of triangles and passes is part of the replay contract. Results are the
// contact flags of collision_grid.h OR-ed with the surface words touched.
#pragma once
#include <cstdint>

#include "src/world/battle_data.h"
#include "src/world/fixed_math.h"
#include "src/world/stage.h"
#include "src/world/stage/collision_grid.h"

struct PreparedShape;

// The moving sphere; the caller's record, changed in place.
struct ContactBody {
  FixedVec3 pos;       // centre now
  FixedVec3 prev_pos;  // centre at the start of the step
  FixedVec3 vel;       // units per step
  Fixed radius = 0;
  Fixed bounce = 0;  // share of the inward speed sent back off a face
};
static_assert(sizeof(ContactBody) == 44);

// Out of the triangles of the cell of body.pos.
uint32_t world_grid_push_sphere(const BattleCollision& grid, ContactBody& body);
// Out of one prop shape; the grid gives only the surface word of class 0.
uint32_t world_shape_push_sphere(const BattleCollision& grid, const ShapeTriangle (&shape)[12], ContactBody& body);
// The same for the prop's shape through its prepared data: the same answer
// and body.
uint32_t world_shape_push_sphere(const BattleCollision& grid, const StageProp& prop, PreparedShape& prepared,
                                 ContactBody& body);
// The box of the shape's 36 corners.
void world_shape_corner_box(const ShapeTriangle (&shape)[12], int32_t lo[3], int32_t hi[3]);
// One triangle's face (0 when untouched), edges and vertices; `word` is the
// triangle's surface word.
uint32_t world_sphere_vs_face(TriangleRef t, uint32_t word, ContactBody& body);
bool world_sphere_vs_edges(TriangleRef t, ContactBody& body);
bool world_sphere_vs_vertices(TriangleRef t, ContactBody& body);
// The body put at the nearest crossing of P0..P1, radius off the surface,
// with its speed along the normal removed.
uint32_t world_grid_sweep_body(const BattleCollision& grid, const FixedVec3& p0, const FixedVec3& p1,
                               ContactBody& body);

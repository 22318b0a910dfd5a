// What other rules do to the stage's props: a segment against one prop's
// shape (fighter contact, shots and beams, the cameras), a shot or a hit on a
// prop, and the stage objects (at most four doors) that scenes trigger and
// close. A prop is solid for fighters while it is neither gone (0x10) nor
// open (0x200); segment tests skip only gone props.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"
#include "src/world/stage/collision_grid.h"
#include "src/world/stage.h"

struct PropHit {
  FixedVec3 point;
  int32_t triangle = -1;  // shape triangle hit
  Fixed distance = 0;     // from the segment's start extended 2.0 back
};

// One segment's share of the prop test, made once for a loop over the props:
// its direction, the extended start, the near walk's samples and the box of
// the 15.0 cells those samples fall in.
struct PropSegment {
  FixedVec3 p0, p1;
  FixedVec3 start;    // P0 extended 2.0 back
  FixedVec3 stride;   // the near walk's step, 15 dir
  uint64_t last = 0;  // the walk's last sample index
  int32_t cell_lo[3] = {}, cell_hi[3] = {};
  SegmentBox box;  // of start..P1
};
PropSegment world_prop_segment(const FixedVec3& p0, const FixedVec3& p1);
// Some sample of the segment's near walk may be near the prop: the cells the
// samples span come within one of the prop's on every axis. When false the
// prop test is false; inline, for loops over many props.
inline bool world_prop_cells_reach(const int32_t (&cell)[3], const PropSegment& g) {
  for (int c = 0; c < 3; ++c)
    if (int64_t{g.cell_hi[c]} < int64_t{cell[c]} - 1 || int64_t{g.cell_lo[c]} > int64_t{cell[c]} + 1) return false;
  return true;
}
inline bool world_prop_cells_reach(const StageProp& prop, const PropSegment& g) {
  return world_prop_cells_reach(prop.cell, g);
}

// The nearest crossing of P0..P1, started 2.0 early, with the prop's shape.
bool world_segment_vs_prop(const StageProp& prop, const FixedVec3& p0, const FixedVec3& p1, bool two_sided,
                           PropHit& out);
// The same for a prepared segment, for loops over the props.
bool world_segment_vs_prop(const StageProp& prop, const PropSegment& segment, bool two_sided, PropHit& out);
// A prop's shape prepared for a run of segment tests (a combat step's shots),
// filled by the first test of the run; valid while the shape stays as it is.
struct PreparedShape {
  // The boxed triangles grouped by the axis their projection drops (so by
  // the two it keeps), each group with the union of its reach boxes; a
  // segment outside a group's union is outside every member's box. Loose:
  // the triangles with no reach box, always tested. First, in one cache line:
  // most tests end here.
  int32_t group_lo[3][2] = {}, group_hi[3][2] = {};
  uint8_t group_axes[3][2] = {};
  uint16_t group[3] = {}, loose = 0;
  uint16_t fractions = 0;  // triangles whose margin fractions are made
  bool ready = false;
  TriangleReach reach[12];                       // the fractions made when a test first needs them
  int32_t corner_lo[3] = {}, corner_hi[3] = {};  // the box of the 36 corners
  uint32_t normal_max = 0;                       // the largest |component| of a boxed triangle's normal
};
// The same for a prepared segment and shape: the same answer and hit.
bool world_segment_vs_prop(const StageProp& prop, const PropSegment& segment, PreparedShape& shape, bool two_sided,
                           PropHit& out);
// The shape prepared for the prop when it isn't yet.
void world_prepare_shape(const StageProp& prop, PreparedShape& shape);
// The axes group d keeps, as the triangles' projections order them.
inline constexpr int kShapeGroupAxes[3][2] = {{2, 1}, {0, 2}, {1, 0}};
// The box lies beyond group d's union on one of its axes.
template <int D>
inline bool world_shape_group_outside(const PreparedShape& shape, const SegmentBox& box) {
  constexpr int a = kShapeGroupAxes[D][0], b = kShapeGroupAxes[D][1];
  return (box.hi[a] < shape.group_lo[D][0]) | (box.lo[a] > shape.group_hi[D][0]) | (box.hi[b] < shape.group_lo[D][1]) |
         (box.lo[b] > shape.group_hi[D][1]);
}
// A superset of the triangles of a ready shape that a segment of this box
// may hit with margin 0.05: those outside it miss. The loose ones and the
// groups whose union the box meets (all twelve when the box isn't
// moderate); an empty group adds nothing whatever its zero union says.
// Inline: the shots' loops ask it of every prop near them.
inline uint32_t world_shape_in_reach(const PreparedShape& shape, const SegmentBox& box) {
  if (!box.moderate) return 0xFFF;
  return shape.loose | (world_shape_group_outside<0>(shape, box) ? 0u : shape.group[0]) |
         (world_shape_group_outside<1>(shape, box) ? 0u : shape.group[1]) |
         (world_shape_group_outside<2>(shape, box) ? 0u : shape.group[2]);
}
// A superset of the triangles of a ready shape whose face pass can push a
// sphere of this centre and radius: those outside it leave it untouched.
uint32_t world_shape_faces_in_reach(const PreparedShape& shape, const FixedVec3& centre, Fixed radius);
// Triangle k's margin fractions, made in place.
void world_shape_make_fractions(const StageProp& prop, PreparedShape& shape, int k);
// Triangle k's prepared data for world_prepared_segment_hit, its margin
// fractions made when missing. Inline: most tests find them made.
inline const TriangleReach& world_shape_triangle(const StageProp& prop, PreparedShape& shape, int k) {
  if ((shape.fractions >> k & 1) == 0) world_shape_make_fractions(prop, shape, k);
  return shape.reach[k];
}
// A shot hits prop i: its hit phase starts. Returns the score (ten times the
// kind's prop score for kinds 0..7); out is 1 when the shot stops there.
int32_t world_prop_shot(StagePart& stage, int i, uint8_t& out);
// A hit without score.
void world_prop_hit(StagePart& stage, int i);
// The hit phase a kind starts.
uint8_t world_prop_hit_phase(int32_t kind);
// The phase a touch or a trigger starts: 7 for a door, 11 for kind 8, else 0.
uint8_t world_prop_open_phase(int32_t kind);
// The point's 15.0 cell is within one of the prop's cell on every axis.
bool world_prop_near(const StageProp& prop, const FixedVec3& at);
// Start opening stage object n (0..3); false for none or one opening.
bool world_trigger_stage_object(StagePart& stage, int n);
// Start closing an object open for at least 60 steps, and its partner.
bool world_close_stage_object(StagePart& stage, int n);
// The object rests (true also when there is none).
bool world_stage_object_idle(const StagePart& stage, int n);

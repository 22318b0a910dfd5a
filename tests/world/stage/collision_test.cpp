// Grid queries, triangle primitives, sphere push-out and the body sweep on
// the fixture grid and on small grids made for one case.
#include <gtest/gtest.h>

#include <cstring>

#include "src/tables/battle_assets.h"
#include "src/world/stage/collision_grid.h"
#include "src/world/stage/prop_tests.h"
#include "src/world/stage/push_out.h"
#include "tests/fixtures/fight_tables.h"
#include "tests/world/stage/prop_cube.h"
#include "tests/world/stage/stage_fixtures.h"

namespace collision_test {

using namespace stage_test;

const FixedVec3 kUp{0, kFixedOne, 0};

// A flat floor-like triangle at height y around the origin, front side up.
TriangleSpec flat(double y, double half = 8, int32_t type = 1000) {
  return {V(-half, y, -half), V(half, y, -half), V(-half, y, half), kUp, type};
}

TEST(CollisionGrid, CellCoordinatesTruncateTowardZero) {
  const BattleCollision& g = fixture_grid();
  struct Case {
    double x;
    int32_t cell;  // -1 outside
  } cases[] = {
      {-64.0, 0 << 7 | 0 << 5 | 16},  // the lower bound
      {-66.0, 0 << 7 | 0 << 5 | 16},  // less than a cell below it still lands in cell 0
      {-68.0, -1},                    // a full cell further out is outside
      {63.99, 31 << 7 | 0 << 5 | 16},
      {64.0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(world_grid_cell_of(g, V(c.x, 0, 0)), c.cell) << c.x;
  // z is looked up negated: world z -10 is grid z +10.
  EXPECT_EQ(world_grid_cell_of(g, V(0, 0, -10)), 16 << 7 | 0 << 5 | 18);
  EXPECT_EQ(world_grid_cell_index(5, 0, 0, 32), -1);  // a size the check refuses
}

TEST(CollisionGrid, TheCheckRefusesCellSizesBelowOne) {
  // 0, a size that rounds to 0 in 16.16 and a negative one: the lookup would
  // divide by them.
  for (float size : {0.0f, 1e-6f, -4.0f}) {
    CollisionGrid g = fixtures::fight_stage_grid();
    g.cell[1] = size;
    BattleCollision out;
    std::string error;
    EXPECT_FALSE(tables_check_collision_grid(out, g, error)) << size;
    EXPECT_EQ(error, "the cell sizes aren't positive");
    EXPECT_EQ(out.loaded, 0);
  }
  CollisionGrid g = fixtures::fight_stage_grid();
  g.cell[2] = 1.0f / 65536;  // 1 in 16.16: the least size taken
  BattleCollision out;
  std::string error;
  EXPECT_TRUE(tables_check_collision_grid(out, g, error)) << error;
}

TEST(CollisionGrid, GroundHeightSkipsZeroWordsAndFallsBack) {
  const BattleCollision& g = fixture_grid();
  struct Case {
    FixedVec3 p;
    uint32_t word;
    Fixed height;
  } cases[] = {
      {V(0, 5, 0), fixtures::kGridFloorWord, 0},
      {V(28, 9, 0), fixtures::kGridSlopeWord, F(2)},  // half way up the slope
      {V(-35, 5, 25), fixtures::kGridFloorWord, 0},   // a zero-word platform doesn't answer
      {V(35, 5, 25), fixtures::kGridFloorWord, 0},    // nor does a class -3 one
      {V(100, 0, 0), 0, kNoGround},                   // outside the plan
      {V(0, 500, 0), fixtures::kGridFloorWord, 0},    // y isn't checked
  };
  for (const Case& c : cases) {
    FixedVec3 n;
    Fixed h = 1;
    EXPECT_EQ(world_grid_ground_height(g, c.p, n, h), c.word) << c.p.x;
    EXPECT_NEAR(h, c.height, 2) << c.p.x;  // the cooked normal's rounding
  }
  // Only zero-word floors: the height goes back to -1000.0.
  const BattleCollision zero = small_grid({}, {flat(1, 8, 2)});
  FixedVec3 n;
  Fixed h = 0;
  EXPECT_EQ(world_grid_ground_height(zero, V(0, 5, 0), n, h), 0u);
  EXPECT_EQ(h, -65536000);
  const BattleCollision none = small_grid({flat(0)}, {});
  EXPECT_EQ(world_grid_ground_height(none, V(0, 5, 0), n, h), 0u);
  EXPECT_EQ(h, -65536000);
}

TEST(CollisionGrid, SurfaceAtTakesTheFirstMatchingTriangleAbove) {
  const BattleCollision& g = fixture_grid();
  const FixedTriangle* wall = world_grid_surface_at(g, V(-9.5, 4, 0), F(1), fixtures::kGridWallWord);
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall, &g.triangles[2]);  // the +x face; the -x face lies behind
  EXPECT_EQ(world_grid_surface_at(g, V(-9.5, 4, 0), F(1), fixtures::kGridFloorWord), nullptr);  // 4.0 up
  EXPECT_EQ(world_grid_surface_at(g, V(0, 0.5, 0), F(1), fixtures::kGridFloorWord), &g.triangles[0]);
  EXPECT_EQ(world_grid_surface_at(g, V(-35, 2.5, 25), F(1), ~0u), nullptr);  // no word, never matches
}

TEST(CollisionGrid, SegmentHitSidedness) {
  const FixedTriangle t{{V(-8, 0, -8), V(8, 0, -8), V(-8, 0, 8)}, kUp, 1000};
  SegmentHit hit;
  // Starting on the plane: one-sided refuses, two-sided takes the start.
  EXPECT_FALSE(world_triangle_segment_hit(t, V(0, 0, 0), V(0, -1, 0), false, 0, hit));
  ASSERT_TRUE(world_triangle_segment_hit(t, V(0, 0, 0), V(0, -1, 0), true, 0, hit));
  EXPECT_EQ(hit.fraction, 0);
  // In the plane: no crossing either way.
  EXPECT_FALSE(world_triangle_segment_hit(t, V(0, 0, 0), V(1, 0, 0), true, 0, hit));
  // From behind only two-sided.
  EXPECT_FALSE(world_triangle_segment_hit(t, V(-1, -1, -1), V(-1, 1, -1), false, 0, hit));
  ASSERT_TRUE(world_triangle_segment_hit(t, V(-1, 1, -1), V(-1, -3, -1), false, 0, hit));
  EXPECT_EQ(hit.point.y, 0);
  EXPECT_EQ(hit.fraction, 0x4000);
  // Just past the hypotenuse: only the margin catches it.
  EXPECT_FALSE(world_triangle_segment_hit(t, V(0.02, 1, 0.02), V(0.02, -1, 0.02), false, 0, hit));
  EXPECT_TRUE(world_triangle_segment_hit(t, V(0.02, 1, 0.02), V(0.02, -1, 0.02), false, F(0.05), hit));
}

TEST(CollisionGrid, LineTestPrefersTheCellsWallOverTheColumnsFloor) {
  // The floor is crossed first, the wall 0.3 further on and 0.03 below its
  // foot, inside the 0.05 margin.
  const TriangleSpec wall{V(-9.9, 0, -8), V(-9.9, 0, 8), V(-9.9, 8, -8), {kFixedOne, 0, 0}, 1001};
  const BattleCollision g = small_grid({wall}, {flat(0, 30)});
  FixedVec3 point;
  ASSERT_TRUE(world_grid_line_test(g, V(-8.6, 0.1, 0), V(-10.6, -0.1, 0), point, false));
  EXPECT_NEAR(point.x, F(-9.9), 2);
  // Without the wall the column's floor answers.
  const BattleCollision floor_only = small_grid({}, {flat(0, 30)});
  ASSERT_TRUE(world_grid_line_test(floor_only, V(-8.6, 0.1, 0), V(-10.6, -0.1, 0), point, false));
  EXPECT_NEAR(point.x, F(-9.6), 2);
}

TEST(CollisionGrid, ProbeAndSegmentTestFlags) {
  const BattleCollision& g = fixture_grid();
  FixedVec3 point, normal;
  const uint32_t probe = world_grid_probe_segment(g, V(0, 3, 0), V(0, -3, 0), point);
  EXPECT_EQ(probe, kContactFace | kContactFloor | fixtures::kGridFloorWord);
  EXPECT_EQ(point.y, 0);
  // Through the wall: the cell's wall replaces the column's floor flags.
  const uint32_t seg = world_grid_segment_test(g, V(-8, 4, 0), V(-12, 4, 0), point, normal, false);
  EXPECT_EQ(seg, kContactWall | fixtures::kGridWallWord);
  EXPECT_NEAR(point.x, F(-9.9 + 0.05), 2);  // lifted 0.05 off the face
  EXPECT_EQ(normal.x, kFixedOne);
  EXPECT_EQ(world_grid_segment_test(g, V(-8, 4, 0), V(-8, 4, 0), point, normal, false), 0u);  // no length
  EXPECT_EQ(world_grid_midpoint_test(g, V(0, 1, 0), V(0, -1, 0), normal), kContactWall | fixtures::kGridFloorWord);
}

TEST(CollisionGrid, SegmentVsSphere) {
  FixedVec3 p;
  ASSERT_TRUE(world_segment_vs_sphere(V(-10, 0, 0), V(10, 0, 0), V(0, 0, 0), F(2), p));
  EXPECT_NEAR(p.x, F(-2), 2);
  // From inside: the exit.
  ASSERT_TRUE(world_segment_vs_sphere(V(0.5, 0, 0), V(10, 0, 0), V(0, 0, 0), F(2), p));
  EXPECT_NEAR(p.x, F(2), 2);
  // A point segment inside is its own answer; outside misses.
  ASSERT_TRUE(world_segment_vs_sphere(V(1, 0, 0), V(1, 0, 0), V(0, 0, 0), F(2), p));
  EXPECT_EQ(p.x, F(1));
  EXPECT_FALSE(world_segment_vs_sphere(V(3, 0, 0), V(3, 0, 0), V(0, 0, 0), F(2), p));
  EXPECT_FALSE(world_segment_vs_sphere(V(-10, 3, 0), V(10, 3, 0), V(0, 0, 0), F(2), p));
  EXPECT_FALSE(world_segment_vs_sphere(V(3, 0, 0), V(10, 0, 0), V(0, 0, 0), F(2), p));  // leaving it
}

// Spheres that just touch a segment, beside it and past its ends, and one
// unit further off: a far sphere's early miss never takes a touching one.
TEST(CollisionGrid, SegmentVsSphereAtTheTouch) {
  const Fixed r = F(2);
  const struct {
    FixedVec3 a, b, centre;
    bool hits;
  } cases[] = {
      {V(-10, 0, 0), V(10, 0, 0), {0, r, 0}, true},
      {V(-10, 0, 0), V(10, 0, 0), {0, r + 1, 0}, false},
      {V(-10, 0, 0), V(10, 0, 0), {0, 0, -r}, true},
      {V(-10, 0, 0), V(10, 0, 0), {0, 0, -r - 1}, false},
      {V(0, 0, 0), V(10, 0, 0), {-r, 0, 0}, true},
      {V(0, 0, 0), V(10, 0, 0), {-r - 1, 0, 0}, false},
      {V(0, 0, 0), V(10, 0, 0), {F(10) + r, 0, 0}, true},
      {V(0, 0, 0), V(10, 0, 0), {F(10) + r + 1, 0, 0}, false},
      {V(3, 4, 5), V(3, 4, 5), {F(3), F(4) + r, F(5)}, true},
      {V(3, 4, 5), V(3, 4, 5), {F(3), F(4) + r + 1, F(5)}, false},
      // Differences past 2^29 take the full test.
      {V(-5000, 0, 0), V(5000, 0, 0), V(0, 1.5, 0), true},
      {V(-5000, 0, 0), V(5000, 0, 0), V(0, 2.5, 0), false},
  };
  for (const auto& c : cases) {
    FixedVec3 p;
    EXPECT_EQ(world_segment_vs_sphere(c.a, c.b, c.centre, r, p), c.hits)
        << c.centre.x << "," << c.centre.y << "," << c.centre.z;
  }
}

// ---- push-out ----

ContactBody body_at(const FixedVec3& pos, Fixed radius, const FixedVec3& vel = {}) {
  return ContactBody{pos, pos, vel, radius, 6554};
}

TEST(PushOut, FaceDistanceAndWallThreshold) {
  struct Case {
    Fixed normal_y;
    Fixed above;  // distance of the centre from the face
    uint32_t flags;
    Fixed end;  // distance afterwards
  } cases[] = {
      {kFixedOne, F(1), 0, F(1)},                                         // exactly radius: untouched
      {kFixedOne, F(1) - 1, kContactFace | kContactFloor | 0x100, F(1)},  // radius - 1: out to radius
      {0xC000, F(1) - 1, kContactFace | kContactWall | 0x100, F(1.1)},    // 0.75 is a wall: radius + 0.1
      {0xC001, F(1) - 1, kContactFace | kContactFloor | 0x100, F(1)},
  };
  for (const Case& c : cases) {
    // A plane through the origin with the normal (0, ny, nz) given as is.
    const Fixed nz = F(0.6614378);
    const FixedVec3 n{0, c.normal_y, c.normal_y == kFixedOne ? 0 : nz};
    const BattleCollision g = small_grid({{V(-8, 0, -8), V(8, 0, -8), V(-8, 0, 8), n}}, {});
    // The centre above the origin along the normal, well inside the face.
    ContactBody b = body_at({0, 0, 0}, F(1));
    b.pos = world_triangle_place_at(g.triangles[0], V(-1, 0, -1), c.above);
    EXPECT_EQ(world_grid_push_sphere(g, b), c.flags) << c.normal_y;
    EXPECT_NEAR(world_triangle_distance(g.triangles[0], b.pos), c.end, 1) << c.normal_y;
  }
}

TEST(PushOut, SlowReboundsAreDropped) {
  const BattleCollision g = small_grid({flat(0)}, {});
  struct Case {
    Fixed fall, rebound;
  } cases[] = {{328, 0}, {655, 66}};
  for (const Case& c : cases) {
    ContactBody b = body_at(V(0, 0.5, 0), F(1), {0, -c.fall, 0});
    world_grid_push_sphere(g, b);
    EXPECT_EQ(b.vel.y, c.rebound) << c.fall;
  }
}

TEST(PushOut, EdgesAndVerticesButNotFromExactlyOnThem) {
  // A triangle in y = 0 whose edge v0 -> v1 runs along x at z = 0.
  const FixedTriangle t{{V(0, 0, 0), V(4, 0, 0), V(0, 0, 4)}, kUp, 0};
  ContactBody on_edge = body_at(V(2, 0, 0), F(1));
  EXPECT_FALSE(world_sphere_vs_edges(t, on_edge));
  ContactBody at_vertex = body_at(V(4, 0, 0), F(1));
  EXPECT_FALSE(world_sphere_vs_vertices(t, at_vertex));
  // Beside the edge, moving away: pushed out to radius and the speed along
  // the push is removed all the same.
  ContactBody near = body_at(V(2, 0, -0.5), F(1), {0, 0, -F(0.3)});
  ASSERT_TRUE(world_sphere_vs_edges(t, near));
  EXPECT_NEAR(near.pos.z, -F(1), 1);
  EXPECT_NEAR(near.vel.z, 0, 1);
  // Beyond the far vertex: the offset grows by its missing share (0.5 of
  // 0.5), the speed along it becomes the rebound (0.1 of 0.3) even outward.
  ContactBody past = body_at(V(4.5, 0, 0), F(1), {F(0.3), 0, 0});
  ASSERT_TRUE(world_sphere_vs_vertices(t, past));
  EXPECT_NEAR(past.pos.x, F(4.75), 2);
  EXPECT_NEAR(past.vel.x, F(0.03), 2);
}

TEST(PushOut, WallFaceStopsBeforeEdgesAndVertices) {
  const BattleCollision& g = fixture_grid();
  ContactBody b = body_at(V(-9.4, 4, 0), F(1), {-F(0.5), 0, 0});
  const uint32_t flags = world_grid_push_sphere(g, b);
  EXPECT_EQ(flags, kContactFace | kContactWall | fixtures::kGridWallWord);
  EXPECT_NEAR(b.pos.x, F(-9.9 + 1.1), 2);
  EXPECT_EQ(b.vel.x, 3277);  // 0.1 of 0.5 back
}

TEST(PushOut, SweepKeepsTheNearerCrossingAndBothFlags) {
  const TriangleSpec near_wall{V(-4, -8, -8), V(-4, -8, 8), V(-4, 8, -8), {kFixedOne, 0, 0}, 1001};
  const TriangleSpec far_floor{V(-8, -2, 8), V(-8, -2, -8), V(8, -2, 8), kUp, 1000};
  BattleCollision g = small_grid({far_floor, near_wall}, {});
  g.surface_bits[1] = 0x200;
  // Down and toward -x: the wall at x -4 (y -1) comes before the floor at
  // y -2 (x -5.33).
  ContactBody b = body_at(V(0, 2, 0), F(0.5), {-F(2), -F(2), 0});
  const uint32_t flags = world_grid_sweep_body(g, V(0, 2, 0), V(-8, -4, 0), b);
  EXPECT_EQ(flags, kContactSwept | kContactWall | kContactFloor | 0x100 | 0x200);
  EXPECT_NEAR(b.pos.x, F(-4 + 0.5), 2);  // the wall's crossing, radius out
  EXPECT_NEAR(b.pos.y, F(-1), 2);
  // The floor, earlier in the run, took the body first: the wall's velocity
  // starts from the floor's, so both components are gone.
  EXPECT_EQ(b.vel.x, 0);
  EXPECT_EQ(b.vel.y, 0);
}

TEST(PushOut, ShapeSweptPassReturnsAlone) {
  ShapeTriangle shape[12] = {};
  shape[0] = {V(-4, 0, -4), V(4, 0, -4), V(-4, 0, 4), kUp};
  const BattleCollision g = small_grid({}, {});
  // Through the face in one step: swept, placed radius + 0.05 above.
  ContactBody b{V(-1, -0.5, -1), V(-1, 1.5, -1), {0, -F(2), 0}, F(1), 6554};
  EXPECT_EQ(world_shape_push_sphere(g, shape, b), uint32_t{kContactSwept});
  EXPECT_NEAR(b.pos.y, F(1.05), 1);
  EXPECT_EQ(b.vel.y, 2 * 6554);  // 0.1 of the inward 2.0
  // Resting within radius: the face pass with class 0's word.
  ContactBody rest = body_at(V(-1, 0.5, -1), F(1));
  EXPECT_EQ(world_shape_push_sphere(g, shape, rest), kContactFace | kContactFloor | 0x100);
}

// The prepared shape's swept pass tests each later triangle against the
// segment the body is left on: the floor lifts the body 1.55 above it, onto a
// segment that crosses a wall well above the first segment's reach.
TEST(PushOut, PreparedShapeSweepsTheMovedBody) {
  StageProp prop;
  prop.shape[0] = {V(-4, 0, -4), V(4, 0, -4), V(-4, 0, 4), kUp};
  prop.shape[1] = {V(0, 0.7, -2.5), V(0, 0.7, -1.5), V(0, 1.2, -2.5), {kFixedOne, 0, 0}};
  const BattleCollision g = small_grid({}, {});
  const ContactBody start{V(-1, -0.5, -2), V(1, 0.02, -2), {-F(2), -F(0.52), 0}, F(1.5), 6554};
  ContactBody plain = start, prepared = start;
  PreparedShape shape;
  EXPECT_EQ(world_shape_push_sphere(g, prop.shape, plain), uint32_t{kContactSwept});
  EXPECT_EQ(world_shape_push_sphere(g, prop, shape, prepared), uint32_t{kContactSwept});
  EXPECT_NEAR(plain.pos.x, F(1.55), 2);  // stopped by the wall too
  EXPECT_EQ(std::memcmp(&plain, &prepared, sizeof plain), 0);
}

// A body just within reach of a cube prop's edge or corner, from outside its
// faces, is still pushed off it: the early out for bodies off the corners'
// box never takes one that touches.
TEST(PushOut, ShapeEdgesAndCornersJustInReach) {
  const PropShape s = stage_test::cube_shape_fixed(F(1));
  ShapeTriangle cube[12];
  for (int k = 0; k < 12; ++k) {
    FixedVec3 n{};
    (&n.x)[k / 4] = (k / 2) % 2 ? -kFixedOne : kFixedOne;
    cube[k] = {s.tri[k][0], s.tri[k][1], s.tri[k][2], n};
  }
  const BattleCollision g = small_grid({}, {});
  const Fixed r = F(0.5);
  const struct {
    FixedVec3 pos;
    uint32_t flags;
  } cases[] = {
      {{F(1) + r - 1, F(1) + 1, 0}, kContactEdge},                   // beside the top +x edge, one unit inside reach
      {{F(1) + r + 3, F(1) + 1, 0}, 0},                              // three units beyond
      {{0, F(1) + 1, -F(1) - r + 1}, kContactEdge},                  // the top -z edge
      {{F(1) + r / 2, F(1) + r / 2, F(1) + r / 2}, kContactVertex},  // off the corner, 0.87 r away
      {{F(1) + r - 1, 0, 0}, kContactFace | kContactWall | 0x100},
  };
  for (const auto& c : cases) {
    ContactBody b = body_at(c.pos, r);
    EXPECT_EQ(world_shape_push_sphere(g, cube, b), c.flags) << c.pos.x << "," << c.pos.y << "," << c.pos.z;
    EXPECT_EQ(b.pos.x == c.pos.x && b.pos.y == c.pos.y && b.pos.z == c.pos.z, c.flags == 0);
  }
}

// The prepared face pass skips the faces whose group a body lies beyond by
// more than a push can reach: bodies on a lattice about a turned cube,
// small and large, resting and moving, get the plain pass's answers and end
// where it leaves them; some are pushed, some not.
TEST(PushOut, PreparedFacePassAnswersAsThePlainOne) {
  const PropShape s = stage_test::cube_shape_fixed(F(1));
  const Fixed sn = sim_sin(0x1C71C71Cu), cs = sim_cos(0x1C71C71Cu);  // 40 degrees about y
  auto turn = [&](const FixedVec3& p) {
    return FixedVec3{sim_mul(p.x, cs) + sim_mul(p.z, sn), p.y, sim_mul(p.z, cs) - sim_mul(p.x, sn)};
  };
  StageProp prop;
  for (int k = 0; k < 12; ++k) {
    FixedVec3 n{};
    (&n.x)[k / 4] = (k / 2) % 2 ? -kFixedOne : kFixedOne;
    prop.shape[k] = {turn(s.tri[k][0]), turn(s.tri[k][1]), turn(s.tri[k][2]), turn(n)};
  }
  const BattleCollision g = small_grid({}, {});
  int pushed = 0, cases = 0;
  for (const Fixed r : {F(0.25), F(1.5)}) {
    // A lattice about the cube, through its faces, edges and corners and past their reach.
    for (Fixed x = F(-3.2); x <= F(3.2); x += F(0.08)) {
      for (Fixed z = F(-3.2); z <= F(3.2); z += F(0.08)) {
        for (const Fixed y : {F(0), F(0.9), F(1.6)}) {
          for (const FixedVec3 step : {V(0, 0, 0), V(-0.2, 0.1, 0.05)}) {
            ContactBody plain{{x, y, z}, {x + step.x, y + step.y, z + step.z}, {F(0.1), 0, 0}, r, 6554};
            ContactBody prepared = plain;
            PreparedShape shape;
            const uint32_t want = world_shape_push_sphere(g, prop.shape, plain);
            ASSERT_EQ(world_shape_push_sphere(g, prop, shape, prepared), want) << r << " " << x << "," << y << "," << z;
            ASSERT_EQ(std::memcmp(&plain, &prepared, sizeof plain), 0) << r << " " << x << "," << y << "," << z;
            pushed += want != 0;
            ++cases;
          }
        }
      }
    }
  }
  EXPECT_GT(pushed, cases / 10);
  EXPECT_LT(pushed, cases - cases / 10);
}

}  // namespace collision_test

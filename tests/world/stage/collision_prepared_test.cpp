// The line, segment and midpoint tests with the loader's per-triangle reach
// data against the same grid without it (every bound worked out per call):
// random segments and segments aimed at edges, vertices and the reach boxes'
// borders must give bit-identical answers.
#include <gtest/gtest.h>

#include <random>

#include "src/world/stage/collision_grid.h"
#include "tests/world/stage/stage_fixtures.h"

namespace collision_prepared_test {

using namespace stage_test;

struct Answers {
  bool line[2];
  FixedVec3 line_point[2];
  uint32_t segment[2];
  FixedVec3 segment_point[2], segment_normal[2];
  uint32_t midpoint;
  FixedVec3 midpoint_normal;
};

constexpr FixedVec3 kUnset{0x7A7A7A7A, -0x7A7A7A7A, 0x12345678};

Answers ask(const BattleCollision& g, const FixedVec3& p0, const FixedVec3& p1) {
  Answers a;
  for (int two = 0; two < 2; ++two) {
    a.line_point[two] = a.segment_point[two] = a.segment_normal[two] = kUnset;
    a.line[two] = world_grid_line_test(g, p0, p1, a.line_point[two], two == 1);
    a.segment[two] = world_grid_segment_test(g, p0, p1, a.segment_point[two], a.segment_normal[two], two == 1);
  }
  a.midpoint_normal = kUnset;
  a.midpoint = world_grid_midpoint_test(g, p0, p1, a.midpoint_normal);
  return a;
}

bool same(const FixedVec3& a, const FixedVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool same(const Answers& a, const Answers& b) {
  for (int k = 0; k < 2; ++k) {
    if (a.line[k] != b.line[k] || !same(a.line_point[k], b.line_point[k]) || a.segment[k] != b.segment[k] ||
        !same(a.segment_point[k], b.segment_point[k]) || !same(a.segment_normal[k], b.segment_normal[k]))
      return false;
  }
  return a.midpoint == b.midpoint && same(a.midpoint_normal, b.midpoint_normal);
}

FixedVec3 lerp(const FixedVec3& a, const FixedVec3& b, double t) {
  return {static_cast<Fixed>(a.x + (int64_t{b.x} - a.x) * t), static_cast<Fixed>(a.y + (int64_t{b.y} - a.y) * t),
          static_cast<Fixed>(a.z + (int64_t{b.z} - a.z) * t)};
}

FixedVec3 add(const FixedVec3& a, const FixedVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

struct Tally {
  int differ = 0, hits = 0, cases = 0;
};

// Compares the prepared grid with its unprepared copy on random segments and
// on segments through points near every triangle's edges, corners and reach
// box.
Tally compare(const BattleCollision& prepared, uint32_t seed, int random_cases, int aimed_per_triangle) {
  BattleCollision plain = prepared;
  plain.reach.clear();
  plain.floor_reach.clear();
  std::mt19937 rng(seed);
  Tally t;
  auto check = [&](const FixedVec3& p0, const FixedVec3& p1) {
    const Answers a = ask(prepared, p0, p1), b = ask(plain, p0, p1);
    ++t.cases;
    t.hits += a.segment[0] != 0 || a.line[1];
    if (!same(a, b)) {
      if (t.differ < 5)
        ADD_FAILURE() << "differs for (" << p0.x << ", " << p0.y << ", " << p0.z << ") .. (" << p1.x << ", " << p1.y
                      << ", " << p1.z << ")";
      ++t.differ;
    }
  };
  std::uniform_int_distribution<int32_t> coord(-70 * 65536, 70 * 65536), height(-8 * 65536, 30 * 65536);
  std::uniform_int_distribution<int32_t> reach(-12 * 65536, 12 * 65536), small(-9000, 9000);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int q = 0; q < random_cases; ++q) {
    const FixedVec3 p0{coord(rng), height(rng), coord(rng)};
    check(p0, add(p0, {reach(rng), reach(rng), reach(rng)}));
  }
  for (const auto* list : {&prepared.triangles, &prepared.floor_triangles}) {
    const std::vector<TriangleReach>& r = list == &prepared.triangles ? prepared.reach : prepared.floor_reach;
    for (size_t k = 0; k < list->size(); ++k) {
      const FixedTriangle& tri = (*list)[k];
      for (int n = 0; n < aimed_per_triangle; ++n) {
        // A point on an edge or a corner, nudged by about the margin, crossed
        // along the normal (either way, a little tilted) from a few units off.
        const int e = n % 3;
        const double s = n % 4 == 0 ? 0.0 : unit(rng);
        FixedVec3 p = lerp(tri.v[e], tri.v[(e + 1) % 3], s);
        p = add(p, {small(rng), small(rng), small(rng)});
        // Or a corner of the reach box on the kept axes.
        if (n % 5 == 4 && r[k].boxed) {
          Fixed* c = &p.x;
          c[r[k].axes[0]] = (n & 8 ? r[k].lo[0] : r[k].hi[0]) + small(rng) / 3000;
          c[r[k].axes[1]] = (n & 16 ? r[k].lo[1] : r[k].hi[1]) + small(rng) / 3000;
        }
        const double away = 0.2 + 4 * unit(rng);
        const FixedVec3 off{static_cast<Fixed>(tri.normal.x * away) + small(rng) * 8,
                            static_cast<Fixed>(tri.normal.y * away) + small(rng) * 8,
                            static_cast<Fixed>(tri.normal.z * away) + small(rng) * 8};
        const FixedVec3 a = add(p, off), b{p.x - off.x, p.y - off.y, p.z - off.z};
        check(a, b);
        check(b, a);
      }
    }
  }
  return t;
}

TEST(CollisionPrepared, TheFixtureGridAnswersAsWithoutTheReachData) {
  const BattleCollision& g = fixture_grid();
  ASSERT_EQ(g.reach.size(), g.triangles.size());  // the loader fills it
  ASSERT_EQ(g.floor_reach.size(), g.floor_triangles.size());
  const Tally t = compare(g, 11, 60000, 400);
  EXPECT_EQ(t.differ, 0) << "of " << t.cases;
  EXPECT_GT(t.hits, t.cases / 10);  // the cases reach the triangles
}

// Triangles the reach box can't bound (degenerate, slender, far out) and
// ones at its limits, in every cell and column of a small grid.
TEST(CollisionPrepared, UnboundedAndOddTrianglesAnswerAsWithoutTheReachData) {
  const FixedVec3 up{0, kFixedOne, 0}, side{kFixedOne, 0, 0}, tilted{0, 46341, 46341};
  const std::vector<TriangleSpec> cell = {
      {V(-8, 2, -8), V(8, 2, -8), V(-8, 2, 8), up},                          // plain
      {V(-8, 3, 0), V(8, 3, 0), V(8, 3, 0), up},                             // two corners equal
      {V(-20, 1, -0.5), V(20, 1, -0.5), V(-20, 1, 0.5), up},                 // more than 8 times longer than wide
      {V(-6, 1, -0.8), V(6, 1, -0.8), V(-6, 1, 0.8), up},                    // slender, within the bound
      {V(1, -2, -3), V(1, 6, -3), V(1, -2, 5), side},                        // a wall
      {V(-3, 0, -3), V(3, 6, -3), V(-3, 0, 3), tilted},                      // a slope
      {V(-5000, 0.5, -5000), V(5000, 0.5, -5000), V(-5000, 0.5, 5000), up},  // corners past 2^28
      {V(0, 4, 0), V(0.00002, 4, 0), V(0, 4, 0.00002), up},                  // a speck
  };
  std::vector<TriangleSpec> floor = {cell[0], cell[1], cell[2], cell[3], cell[6], cell[7]};
  floor[0].type = 1005;
  BattleCollision g = small_grid(cell, floor);
  g.surface_bits[5] = 0x40;
  const Tally t = compare(g, 5, 40000, 3000);
  EXPECT_EQ(t.differ, 0) << "of " << t.cases;
  EXPECT_GT(t.hits, t.cases / 10);
}

// 200 tiles of a bumpy floor in every cell and column: each walk meets the
// same triangles again in later cells, more of them than the misses kept.
TEST(CollisionPrepared, TrianglesSharedByManyCellsAnswerAsWithoutTheReachData) {
  std::vector<TriangleSpec> tiles;
  for (int i = 0; i < 10; ++i) {
    for (int k = 0; k < 10; ++k) {
      const double x = -20 + 4 * i, z = -20 + 4 * k, y = (i * 7 + k * 3) % 5 * 0.3;
      const FixedVec3 n = i % 3 ? FixedVec3{0, kFixedOne, 0} : FixedVec3{8192, 65022, 0};
      tiles.push_back({V(x, y, z), V(x + 4, y, z), V(x, y + 0.2, z + 4), n});
      tiles.push_back({V(x + 4, y + 0.2, z + 4), V(x, y + 0.2, z + 4), V(x + 4, y, z), n});
    }
  }
  const BattleCollision g = small_grid(tiles, tiles);
  const Tally t = compare(g, 23, 4000, 8);
  EXPECT_EQ(t.differ, 0) << "of " << t.cases;
  EXPECT_GT(t.hits, t.cases / 10);
}

// Segments whose ends are past 2^28 skip the stored boxes.
TEST(CollisionPrepared, FarSegmentsAnswerAsWithoutTheReachData) {
  const BattleCollision g = small_grid({{V(-8, 2, -8), V(8, 2, -8), V(-8, 2, 8), {0, kFixedOne, 0}}}, {});
  BattleCollision plain = g;
  plain.reach.clear();
  plain.floor_reach.clear();
  const FixedVec3 ends[][2] = {
      {V(1, 5, 1), V(1, -5000, 1)},      // hits, then runs far below
      {V(1, 5000, 1), V(1, -5, 1)},      // starts far above
      {V(9000, 5, 1), V(-9000, -5, 1)},  // too long to walk
      {V(1, 5, 1), V(1, 5, 1)},          // no length
  };
  for (const auto& e : ends) EXPECT_TRUE(same(ask(g, e[0], e[1]), ask(plain, e[0], e[1]))) << e[1].y;
}

}  // namespace collision_prepared_test

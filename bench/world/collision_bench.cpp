// The stage's collision queries against Bullet 3 on the same 2,000 triangles:
// segment and line tests against btCollisionWorld::rayTest, the sphere
// push-out and the body sweep against contactTest of a sphere, each on the
// same 4,096 fixed queries over a generated stage (a rolling floor and
// walls), and one stage step with 102 props and the supply craft. Prints the
// grid / Bullet time ratios (goal at most 2) and the stage step in us.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/world/bench_ratios.h"
#include "src/world/stage/collision_grid.h"
#include "src/world/stage/push_out.h"
#include "src/world/stage/stage_part.h"
#include "src/world/stage/supply.h"

namespace {

constexpr int kQueries = 4096;
// With the 32 x 4 x 32 cells used in build_grid, these sizes cover -64 to 64 in x and z and -4 to
// 28 in y. The floor, within 1.5 of zero, and the walls, 0 to 6 high, lie inside.
constexpr float kCell = 4.0f, kLayer = 8.0f, kCentreY = 12.0f;

// 16.16 fixed point, rounded to nearest: 1.5 becomes 98304.
Fixed fx(float v) { return static_cast<Fixed>(std::lround(v * 65536.0f)); }
FixedVec3 fx3(const btVector3& v) { return {fx(v.x()), fx(v.y()), fx(v.z())}; }

// One set of triangles in two forms, the fixed-point grid and a Bullet world, with the query
// points kept in both number formats. Bullet holds raw pointers to the mesh, shape, object,
// configuration, dispatcher and broadphase. Members are destroyed in reverse order, so world must
// stay declared last among them to go before what it points to.
struct Stage {
  std::vector<btVector3> corners;  // three a triangle, world frame
  BattleCollision grid;
  std::unique_ptr<btTriangleMesh> mesh;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  std::unique_ptr<btCollisionObject> object;
  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  std::unique_ptr<btCollisionWorld> world;
  std::vector<btVector3> from, to;
  std::vector<FixedVec3> fixed_from, fixed_to;

  Stage() {
    // The triangles come first, as both builders read corners.
    build_triangles();
    build_grid();
    build_bullet();
    // The fixed seed gives the same queries on every run of a build, so times can be compared
    // between runs.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> xz(-56, 56), up(1, 6), len(-3, 3);
    for (int q = 0; q < kQueries; ++q) {
      const btVector3 a(xz(rng), up(rng), xz(rng));
      // Each query goes down by 2 to 7 and sideways by at most 3 on each axis. Starts lie within
      // 56 of the centre, so ends stay within 59, still over the floor that reaches 60.
      const btVector3 b = a + btVector3(len(rng), -up(rng) - 1, len(rng));
      from.push_back(a);
      to.push_back(b);
      fixed_from.push_back(fx3(a));
      fixed_to.push_back(fx3(b));
    }
  }

  // The slope is at most 1.5 / 7 along x and 1.5 / 9 along z, which keeps each floor triangle's
  // normal y above 0.96, well past the 0.75 floor limit in build_grid.
  static float ground(float x, float z) { return 1.5f * std::sin(x / 7.0f) * std::cos(z / 9.0f); }

  void add(const btVector3& a, const btVector3& b, const btVector3& c) {
    corners.push_back(a);
    corners.push_back(b);
    corners.push_back(c);
  }

  // A 30 x 32 rolling floor (1,920 triangles) and 20 wall panels (80).
  void build_triangles() {
    const int nx = 30, nz = 32;
    const float x0 = -60, z0 = -60, dx = 120.0f / nx, dz = 120.0f / nz;
    for (int i = 0; i < nx; ++i) {
      for (int k = 0; k < nz; ++k) {
        const float xa = x0 + i * dx, xb = xa + dx, za = z0 + k * dz, zb = za + dz;
        const btVector3 p00(xa, ground(xa, za), za), p10(xb, ground(xb, za), za);
        const btVector3 p01(xa, ground(xa, zb), zb), p11(xb, ground(xb, zb), zb);
        add(p00, p10, p01);  // (v2 - v0) x (v1 - v0) faces up
        // The other half of the quad, across the diagonal p10 to p01. Starting at p11 keeps the
        // same winding, so it faces up as well.
        add(p11, p01, p10);
      }
    }
    // Panels alternate between z = -20 and z = 20. Each is two triangles added in both windings,
    // so it has a face towards either side; 20 * 4 gives the 80.
    for (int w = 0; w < 20; ++w) {
      const float x = -50 + 5.0f * w, z = (w % 2 ? 20.0f : -20.0f);
      const btVector3 a(x, 0, z), b(x + 4, 0, z), c(x, 6, z), d(x + 4, 6, z);
      add(a, b, c);
      add(d, c, b);
      add(a, c, b);
      add(d, b, c);
    }
  }

  // Each triangle goes into the runs of every cell and column its box
  // touches; floors (normal y above 0.75) also into the column runs.
  void build_grid() {
    grid.cell_size = {fx(kCell), fx(kLayer), fx(kCell)};
    grid.centre = {0, fx(kCentreY), 0};
    grid.surface_bits[0] = 0x100;
    std::vector<std::vector<uint32_t>> cells(kCollisionCells), columns(kCollisionFloorCells);
    for (size_t t = 0; t < corners.size() / 3; ++t) {
      const btVector3 &a = corners[3 * t], &b = corners[3 * t + 1], &c = corners[3 * t + 2];
      // The cross product takes c before b, matching the winding used in build_triangles; swapped,
      // the floor's normals would point down and no triangle would count as floor.
      const btVector3 n = (c - a).cross(b - a).normalized();
      FixedTriangle ft{{fx3(a), fx3(b), fx3(c)}, fx3(n), 1000};
      grid.triangles.push_back(ft);
      const bool floor = n.y() > 0.75f;
      if (floor) grid.floor_triangles.push_back(ft);
      btVector3 lo = a, hi = a;
      lo.setMin(b), lo.setMin(c), hi.setMax(b), hi.setMax(c);
      // Gives the cell index along one axis, with the grid's middle at centre. For x = -60: (4 *
      // 16 - 60) / 4 = 1. For y = 6: (8 * 2 + 6 - 12) / 8 = 1.25, so 1.
      auto cell = [](float v, float centre, float size, int count) {
        return static_cast<int>(std::floor((size * (count / 2) + v - centre) / size));
      };
      // The clamps keep the indices inside the arrays when a box reaches past the grid; such a
      // triangle goes only into the cells that exist.
      const int x0 = std::max(0, cell(lo.x(), 0, kCell, 32)), x1 = std::min(31, cell(hi.x(), 0, kCell, 32));
      const int y0 = std::max(0, cell(lo.y(), kCentreY, kLayer, 4)),
                y1 = std::min(3, cell(hi.y(), kCentreY, kLayer, 4));
      // z cells count the opposite way to z, so the box's high z gives the low index. A wall at z
      // = 20 falls in cell (64 - 20) / 4 = 11, one at z = -20 in cell 21.
      const int z0 = std::max(0, cell(-hi.z(), 0, kCell, 32)), z1 = std::min(31, cell(-lo.z(), 0, kCell, 32));
      for (int x = x0; x <= x1; ++x) {
        for (int z = z0; z <= z1; ++z) {
          // The index packs z in the low five bits, y in the next two and x above them: x = 1, y =
          // 0, z = 31 gives 159.
          for (int y = y0; y <= y1; ++y)
            cells[static_cast<size_t>(x << 7 | y << 5 | z)].push_back(static_cast<uint32_t>(t));
          // Column runs hold indices into floor_triangles, not triangles; the current one was
          // pushed last, hence size - 1.
          if (floor)
            columns[static_cast<size_t>(x << 5 | z)].push_back(static_cast<uint32_t>(grid.floor_triangles.size() - 1));
        }
      }
    }
    // Joins the runs into one array, each closed by 0xFFFFFFFF, and records where each starts; an
    // empty run gets 0xFFFFFFFF as its start and adds nothing to refs. Runs {}, {3, 5}, {2} give
    // starts 0xFFFFFFFF, 0, 3 and refs 3, 5, end, 2, end.
    auto flatten = [](const std::vector<std::vector<uint32_t>>& runs, std::vector<uint32_t>& starts,
                      std::vector<uint32_t>& refs) {
      for (const auto& r : runs) {
        if (r.empty()) {
          starts.push_back(0xFFFFFFFFu);
          continue;
        }
        starts.push_back(static_cast<uint32_t>(refs.size()));
        refs.insert(refs.end(), r.begin(), r.end());
        refs.push_back(0xFFFFFFFFu);
      }
    };
    flatten(cells, grid.cells, grid.refs);
    flatten(columns, grid.floor_cells, grid.floor_refs);
    // Runs on the finished arrays, so it stays after both flatten calls, and the grid is marked
    // loaded last.
    world_grid_prepare(grid);
    grid.loaded = 1;
  }

  void build_bullet() {
    mesh = std::make_unique<btTriangleMesh>();
    for (size_t t = 0; t < corners.size() / 3; ++t)
      mesh->addTriangle(corners[3 * t], corners[3 * t + 1], corners[3 * t + 2]);
    shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
    object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(shape.get());
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    world = std::make_unique<btCollisionWorld>(dispatcher.get(), broadphase.get(), config.get());
    world->addCollisionObject(object.get());
    world->updateAabbs();
  }
};

// Built at the first call and then shared, so the grid and Bullet benchmarks meet the same
// triangles and queries.
Stage& stage() {
  static Stage s;
  return s;
}

void BM_GridSegmentTest(benchmark::State& state) {
  Stage& s = stage();
  int hits = 0;
  for (auto _ : state) {
    for (int q = 0; q < kQueries; ++q) {
      FixedVec3 point, normal;
      hits += world_grid_segment_test(s.grid, s.fixed_from[q], s.fixed_to[q], point, normal, false) != 0;
    }
  }
  benchmark::DoNotOptimize(hits);
  // Hits per pass over the 4,096 queries. Comparing this with the peer's counter shows whether the
  // two sides find about the same things.
  state.counters["hits"] = hits / static_cast<double>(state.iterations());
}

void BM_GridLineTest(benchmark::State& state) {
  Stage& s = stage();
  int hits = 0;
  for (auto _ : state) {
    for (int q = 0; q < kQueries; ++q) {
      FixedVec3 point;
      hits += world_grid_line_test(s.grid, s.fixed_from[q], s.fixed_to[q], point, false);
    }
  }
  state.counters["hits"] = hits / static_cast<double>(state.iterations());
}

void BM_BulletRayTest(benchmark::State& state) {
  Stage& s = stage();
  int hits = 0;
  for (auto _ : state) {
    for (int q = 0; q < kQueries; ++q) {
      // A new callback for each ray: it keeps the closest hit fraction so far, and a reused one
      // would cut the next ray short.
      btCollisionWorld::ClosestRayResultCallback cb(s.from[q], s.to[q]);
      s.world->rayTest(s.from[q], s.to[q], cb);
      hits += cb.hasHit();
    }
  }
  state.counters["hits"] = hits / static_cast<double>(state.iterations());
}

// The sphere at the segment's end, radius 1.0, as a body moved there.
ContactBody body_for(const Stage& s, int q) {
  // The segment's end is the body's position and its start the previous one; 0x10000 is 1.0 in
  // 16.16.
  return ContactBody{s.fixed_to[q], s.fixed_from[q], {0, -0x10000, 0}, 0x10000, 6554};
}

void BM_GridPushSphere(benchmark::State& state) {
  Stage& s = stage();
  int hits = 0;
  for (auto _ : state) {
    for (int q = 0; q < kQueries; ++q) {
      // A fresh body for each query, so nothing the push writes to one can carry into the next.
      ContactBody b = body_for(s, q);
      hits += world_grid_push_sphere(s.grid, b) != 0;
    }
  }
  state.counters["hits"] = hits / static_cast<double>(state.iterations());
}

void BM_GridSweepBody(benchmark::State& state) {
  Stage& s = stage();
  int hits = 0;
  for (auto _ : state) {
    for (int q = 0; q < kQueries; ++q) {
      ContactBody b = body_for(s, q);
      // The sweep covers the whole way from start to end, whereas the push above is given the body
      // at the end point.
      hits += world_grid_sweep_body(s.grid, b.prev_pos, b.pos, b) != 0;
    }
  }
  state.counters["hits"] = hits / static_cast<double>(state.iterations());
}

// Bullet calls this once per contact point, so one sphere can add several; the benchmark only asks
// whether there were any.
struct CountContacts : btCollisionWorld::ContactResultCallback {
  int contacts = 0;
  btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*,
                           int, int) override {
    ++contacts;
    return 0;
  }
};

void BM_BulletSphereContact(benchmark::State& state) {
  Stage& s = stage();
  // The same radius as body_for's 0x10000. The ball is never added to the world, so contactTest
  // meets only the stage mesh.
  btSphereShape sphere(1.0f);
  btCollisionObject ball;
  ball.setCollisionShape(&sphere);
  int hits = 0;
  for (auto _ : state) {
    for (int q = 0; q < kQueries; ++q) {
      btTransform at;
      at.setIdentity();
      at.setOrigin(s.to[q]);
      ball.setWorldTransform(at);
      CountContacts cb;
      s.world->contactTest(&ball, cb);
      hits += cb.contacts > 0;
    }
  }
  state.counters["hits"] = hits / static_cast<double>(state.iterations());
}

// 102 props (door pairs and crates) and the craft on its route.
void BM_StageStep(benchmark::State& state) {
  // The benchmark library may enter this function several times while settling the iteration
  // count. The table is built once and outlives each part that is set up from it, while the part
  // starts anew.
  static StageProps table = [] {
    StageProps t;
    SelectorProps& sel = t.selectors[0];
    PropShape cube{};
    // Twelve triangles within 1.0 of the origin, each flat in z at -1, 0 or 1. For k = 0 the
    // corners are (-1, -1, -1), (1, 0, -1) and (-1, 1, -1).
    for (int k = 0; k < 12; ++k)
      for (int c = 0; c < 3; ++c)
        cube.tri[k][c] = {((k + c) % 2 ? 1 : -1) * 0x10000, (c - 1) * 0x10000, (k % 3 - 1) * 0x10000};
    sel.shapes = {cube};
    sel.types = {0};
    for (int i = 0; i < 100; ++i) {
      PropPlacement r;
      // A ten by ten field 6.0 apart: row 0 stands at x = z = -30 and row 99 at 24.
      r.pos = {(i % 10 - 5) * 0x60000, 0, (i / 10 - 5) * 0x60000};
      r.shape = 0;
      sel.placements.push_back(r);
    }
    std::vector<RouteSegment> route;
    for (int j = 0; j < 8; ++j) {
      RouteSegment seg;
      // Four points 3.0 apart in x at height 20. Segment 1 runs from x = 10 to 19, and segment 2
      // starts at 20.
      for (int p = 0; p < 4; ++p) seg.p[p] = {(10 * j + 3 * p) * 0x10000, 20 * 0x10000, (j % 3) * 0x10000};
      route.push_back(seg);
    }
    t.routes = {route};
    t.route_counts[0] = 1;
    t.route_choices[0] = RouteChoice{0, 8, 1, 2, 5, -0x10000};
    PickupWeights w;
    for (Fixed& x : w.w) x = 6554;
    t.pickup_weights = {w};
    return t;
  }();
  auto part = std::make_unique<StagePart>();
  int32_t random = 0;
  world_init_stage(*part, &table, StageSetup{}, random);
  for (int i = 0; i < part->prop_count; ++i) part->props[i].phase = static_cast<uint8_t>(i % 2 ? 2 : 0);
  // Two more props past the selector's 100 rows: the most a stage holds.
  world_place_prop(*part, table.selectors[0].placements[0], table.selectors[0]);
  world_place_prop(*part, table.selectors[0].placements[1], table.selectors[0]);
  part->hurt_flashes = 1 << 30;
  part->shake_steps = 1 << 30;
  int64_t step = 0;
  for (auto _ : state) {
    // Cleared before each step so that events don't pile up over the run.
    part->event_count = 0;
    // The part, the random state and the step number carry on from one iteration to the next, so
    // this times a running stage and not one step repeated.
    world_stage_step(*part, random, step++, &stage().grid);
  }
  state.counters["props"] = part->prop_count;
}

BENCHMARK(BM_GridSegmentTest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridLineTest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletRayTest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridPushSphere)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridSweepBody)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletSphereContact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageStep);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Used in place of the stock main because the ratios need the times after all runs are over. The
  // reporter stores nanoseconds whatever unit a benchmark displays, so the division by 1e3 below
  // gives microseconds.
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& t = reporter.ns;
  const std::pair<const char*, const char*> pairs[] = {{"BM_GridSegmentTest", "BM_BulletRayTest"},
                                                       {"BM_GridLineTest", "BM_BulletRayTest"},
                                                       {"BM_GridPushSphere", "BM_BulletSphereContact"},
                                                       {"BM_GridSweepBody", "BM_BulletSphereContact"}};
  // A command-line filter can leave out either side. The count checks skip such a pair; without
  // them t[...] would insert a zero and divide by it. Both sides do 4,096 queries an iteration, so
  // their times divide directly.
  for (const auto& [ours, peer] : pairs)
    if (t.count(ours) && t.count(peer))
      std::printf("collision: %s / %s %.2f (goal at most 2)\n", ours, peer, t[ours] / t[peer]);
  if (t.count("BM_StageStep"))
    std::printf("collision: stage step %.2f us (102 props, craft)\n", t["BM_StageStep"] / 1e3);
  return 0;
}

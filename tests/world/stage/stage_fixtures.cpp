/*
 * Builds the stage data the tests run against: a full grid and prop table made once and shared
 * read-only, and small ones made afresh for a single case. The shared pair go through the table
 * checks and loaders, while the small ones are filled in by hand, skipping those. The random table
 * takes a longer path, written to a pack on disk and loaded back from it.
 */
#include "tests/world/stage/stage_fixtures.h"

#include <gtest/gtest.h>

#include "src/packs/pack_file.h"
#include "src/tables/battle_assets.h"
#include "src/tables/stage_props_load.h"
#include "src/world/stage/collision_grid.h"
#include "src/world/random_table.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/fight_tables.h"
#include "tests/tables/fight_test_packs.h"
#include "tests/world/stage/prop_cube.h"

namespace stage_test {

const BattleCollision& fixture_grid() {
  // Built on the first call; a failed check is reported there once, and later calls return the
  // same grid without checking again.
  static const BattleCollision grid = [] {
    BattleCollision g;
    std::string error;
    EXPECT_TRUE(tables_check_collision_grid(g, fixtures::fight_stage_grid(), error)) << error;
    return g;
  }();
  return grid;
}

const StageProps& fixture_props() {
  static const StageProps props = [] {
    StageProps p;
    fight_test::FightPacks packs;
    PackFile core = packs.core();
    std::string error;
    EXPECT_TRUE(tables_load_stage_props(p, core, error)) << error;
    core.destroy();
    return p;
  }();
  return props;
}

BattleCollision small_grid(const std::vector<TriangleSpec>& cell, const std::vector<TriangleSpec>& floor,
                           uint32_t class0_word) {
  BattleCollision g;
  g.cell_size = V(4, 8, 4);
  g.centre = V(0, 12, 0);
  g.surface_bits[0] = class0_word;
  auto fill = [](std::vector<FixedTriangle>& out, std::vector<uint32_t>& refs, const std::vector<TriangleSpec>& in) {
    for (size_t k = 0; k < in.size(); ++k) {
      out.push_back({{in[k].v0, in[k].v1, in[k].v2}, in[k].normal, in[k].type});
      refs.push_back(static_cast<uint32_t>(k));
    }
    // Ends the list, so two triangles give 0, 1, 0xFFFFFFFF and an empty input still gives a list
    // holding just the end mark.
    refs.push_back(0xFFFFFFFFu);
  };
  fill(g.triangles, g.refs, cell);
  fill(g.floor_triangles, g.floor_refs, floor);
  // Every cell gets the same offset 0, so a triangle is found from any cell, wherever it lies.
  g.cells.assign(kCollisionCells, 0);
  g.floor_cells.assign(kCollisionFloorCells, 0);
  world_grid_prepare(g);
  g.loaded = 1;
  return g;
}

PropShape cube_shape(double half) { return cube_shape_fixed(F(half)); }

StageProps small_table(const std::vector<PropPlacement>& rows, int32_t kind, int segments) {
  StageProps t;
  t.selectors[0].placements = rows;
  t.selectors[0].types = {kind};
  t.selectors[0].shapes = {cube_shape(1)};
  std::vector<RouteSegment> route;
  for (int j = 0; j < segments; ++j) {
    RouteSegment r;
    // Segment j spans x 10j to 10j + 10 in thirds: segment 1 has 10, 13.33, 16.67 and 20, starting
    // where segment 0 ends.
    for (int p = 0; p < 4; ++p) r.p[p] = V(10.0 * j + 10.0 * p / 3, 20, 0);
    route.push_back(r);
  }
  t.routes = {route};
  t.route_counts[0] = 1;
  t.route_choices[0] = RouteChoice{0, segments, 1, 2, 3, F(-1)};
  PickupWeights w;
  for (Fixed& x : w.w) x = F(0.1);
  t.pickup_weights = {w};
  for (int k = 0; k < 9; ++k) t.prop_scores[k] = k + 1;
  return t;
}

void load_random_table(const std::string& text) {
  fixtures::DataFolder dir("stage_random");
  PackBuilder b;
  b.add_entry(PACK_SEXP_TABLE, -1, "tables/rand_table.sexp", std::vector<uint8_t>(text.begin(), text.end()));
  const std::string path = dir.path("core.pack");
  std::string error;
  uint64_t size = 0;
  PackFile p;
  // A failed ASSERT leaves only this function, so the calling test carries on.
  ASSERT_TRUE(b.write(path, dir.root, 0, size, error)) << error;
  ASSERT_TRUE(load_pack_file(path, p, error)) << error;
  ASSERT_TRUE(sim_load_random_table(p, error)) << error;
  p.destroy();
}

}  // namespace stage_test

// A full synthetic run of the six world families through the import's
// driver: their summary lines, their manifests joined, then the cook packs
// the folder and the game's readers load the stage props, the random
// table, the scene tables, the camera rails, the route graphs and the
// collision grids from the packs.
#include <gtest/gtest.h>

#include "src/cook/pack_cook.h"
#include "src/packs/pack_library.h"
#include "src/tables/ai_tables.h"
#include "src/tables/battle_assets.h"
#include "src/tables/scene_tables.h"
#include "src/tables/stage_props_load.h"
#include "src/world/random_table.h"
#include "tests/extract/world/world_test_util.h"
#include "tests/fixtures/cook_pack_fixture.h"
#include "tools/extract/collision/collision_family.h"
#include "tools/extract/nav/nav_family.h"

namespace {

// Asset numbers are also indexes into the vector of run_assets(). Selectors share grids in pairs:
// selector 5 gets 501 + 5 / 2 = 503.
constexpr int32_t GRID = 501;  // grids 501 to 504, one for each stage
// The first of four graphs, 1687 to 1690, shared by selectors in pairs like the grids.
constexpr int32_t ROUTE_GRAPH = 1687;
const char* const GRAPH_ARCHIVES[4] = {"b00_shinjuku", "b01_shibuya", "b02_umihotaru", "choco_es_01_enepath"};

fixtures::TableXbe run_xbe() {
  fixtures::TableXbe xbe;
  // The tables at 0x2211C4, 0x2211E4 and 0x221204 lie 0x20 bytes apart, room for eight 4-byte
  // entries each, so a ninth selector would write into the next table.
  for (uint32_t s = 0; s < 8; ++s) {
    xbe.put_u32(0x2211C4 + 4 * s, static_cast<uint32_t>(-1));
    xbe.put_u32(0x2211E4 + 4 * s, static_cast<uint32_t>(GRID) + s / 2);
    xbe.put_u32(0x221204 + 4 * s, 0x1C0000);  // no objects
    xbe.put_u32(NAV_SELECTOR_TABLE_ADDRESS + 4 * s, static_cast<uint32_t>(ROUTE_GRAPH) + s / 2);
  }
  xbe.put_u32(0x1C0000, 0xFFFFFFFF);
  // 0x7FF is 2047 entries, so the last index is 2046. Its value, 2046 * 13 = 26598, is below
  // 32768, so the remainder never wraps here.
  for (uint32_t i = 0; i < 0x7FF; ++i) xbe.put_u32(0x201578 + 4 * i, i * 13 % 32768);
  // Rail 0 of two points.
  xbe.put_u32(0x2329F8, 0x1C1000), xbe.put_u32(0x2329FC, 2);
  xbe.put_f32(0x1C1000 + 8, 4.0f);
  return xbe;
}

// The slot number is the asset number, so the vector must reach past 1690; slots not filled below
// stay default WorldAssets.
std::vector<fixtures::WorldAsset> run_assets() {
  std::vector<fixtures::WorldAsset> assets(1700);
  for (int32_t k = 0; k < 4; ++k)
    assets[static_cast<size_t>(GRID + k)] = {
        ASSET_KIND_COLLISION, fixtures::collision_asset_bytes(fixtures::sample_collision_grid(GRID + k, 3, k))};
  // No selector names these 155 graphs, 1500 to 1654. With the four below they make the 159 of the
  // nav summary line.
  for (int32_t k = 0; k < 155; ++k)
    assets[static_cast<size_t>(1500 + k)] = {ASSET_KIND_ROUTE_GRAPH,
                                             fixtures::enpt_bytes(fixtures::sample_enpt_nodes(4, 1, k)), "nav"};
  // Graph 1687 + k has 5 + k nodes, so a selector tied to the wrong graph shows up as a wrong node
  // count.
  for (int32_t k = 0; k < 4; ++k)
    assets[static_cast<size_t>(ROUTE_GRAPH + k)] = {
        ASSET_KIND_ROUTE_GRAPH, fixtures::enpt_bytes(fixtures::sample_enpt_nodes(5 + k, 2, k)), GRAPH_ARCHIVES[k]};
  return assets;
}

// The cook's least other inputs: empty graph and image lists, no fighters,
// the battle pack's four system pictures.
void write_other_inputs(const fixtures::DataFolder& d) {
  d.write("ui/images.sexp", "");
  d.write("tables/vt_graphs.sexp", "");
  d.write("tables/fighter_assets.sexp", fixtures::fighter_assets_text(FighterTable{}));
  uint32_t seed = 1;
  for (const char* name : {"bump_light", "yurayuraTest", "wave02", "muteki01"})
    fixture_write_png(d.root, std::string("textures/systemdata/") + name + ".png", 8, seed++);
}

// The stage props' loader also reads the tables family's tournaments and
// day schedule: their files and manifest, as that family leaves them.
void write_tournament_tables(const fixtures::DataFolder& d) {
  std::string forms = ";; tables: written by kg_extract (tools/extract), see docs/assets.md\n";
  for (const fixtures::TableFileText& f :
       fixtures::start_table_files(fixtures::sample_roster_tables(), fixtures::sample_story_tables())) {
    // Only files written here get a form, so this manifest names no table that is absent from the
    // folder.
    if (f.name != "tournaments" && f.name != "day_schedule") continue;
    d.write("tables/" + f.name + ".sexp", fixtures::table_file_text(f));
    forms += fixtures::table_manifest_form(f) + "\n";
  }
  d.write("manifest/tables.sexp", forms);
}

// Import, cook and library all work on w.out: the import writes there, the cook reads it as
// data_dir, and the library opens the same root and cache. Each step needs what the one before
// left, hence the ASSERT_ after each.
TEST(WorldRun, TheSixFamiliesWriteWhatTheCookPacksAndTheGameReads) {
  WorldRun w("extract_world_run", run_xbe().build(), run_assets());
  write_tournament_tables(w.out);
  std::string error;
  // The driver is given the family names itself, so the manifest handed to the writer goes unused.
  // error is captured by reference to join r.err in the message below.
  FamilyRun r = w.run([&](const ExtractSource& s, ExtractOutput& o, FamilyManifest&) {
    return import_run_extract(s, o, {"stages", "stage-props", "effects", "collision", "nav", "scenes"}, &w.progress,
                              error);
  });
  ASSERT_TRUE(r.ok) << error << r.err;
  for (const char* line : {"stages: 8 selectors\n", "stage-props: 8 selectors, 1 routes, rand table\n",
                           "effects: 0 particle records, 62 effects, 79 sets\n", "collision: 4 grids\n",
                           "nav: 159 graphs\n", "scenes: 5 files\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  EXPECT_EQ(r.err, "");
  const std::string manifest = read_text(w.out.path("manifest.sexp"));
  EXPECT_NE(manifest.find("(collision-grid (asset 504) (source \"world+0x"), std::string::npos);
  // Graph 1688 is k = 1: 5 + 1 = 6 nodes, archive entry 1, and selectors 2 and 3, as both halve to
  // 1.
  EXPECT_NE(manifest.find("(nav-graph (asset 1688) (source \"b01_shibuya+0x0\") (nodes 6) (selectors 2 3) (file "
                          "\"nav/1688_b01_shibuya.sexp\"))"),
            std::string::npos);

  write_other_inputs(w.out);
  CookSettings settings;
  settings.data_dir = w.out.root;
  settings.cache_dir = w.out.root + "/cache";
  settings.threads = 2;
  settings.quiet = true;
  CookStats stats;
  ASSERT_TRUE(pack_cook_stale(settings, stats, error)) << error;
  PackLibrary lib;
  ASSERT_TRUE(lib.open(w.out.root, settings.cache_dir, error)) << error;

  StageProps props;
  ASSERT_TRUE(tables_load_stage_props(props, lib.core, error)) << error;
  // No table object is passed, so sim_random_value() has to come after this load.
  ASSERT_TRUE(sim_load_random_table(lib.core, error)) << error;
  EXPECT_EQ(sim_random_value(2046), 2046 * 13 % 32768);
  SceneCamera cameras[kSceneCount];
  EXPECT_TRUE(tables_load_scene_cameras(cameras, lib.core, error)) << error;
  BattleSceneCameras battle_cameras;
  EXPECT_TRUE(tables_load_battle_scene_cameras(battle_cameras, lib.core, error)) << error;
  SceneEnding ending;
  EXPECT_TRUE(tables_load_scene_ending(ending, lib.core, error)) << error;
  RailPoints rails;
  tables_load_camera_rails(rails, lib.core, 0);
  ASSERT_EQ(rails.points.size(), 2u);
  for (int stage = 0; stage < 8; ++stage) {
    std::vector<RouteNode> routes;
    ASSERT_TRUE(tables_load_route_graphs(routes, lib, stage, error)) << stage << ": " << error;
    // Stage 7 gives 5 + 7 / 2 = 8 nodes, from graph 1690.
    EXPECT_EQ(routes.size(), static_cast<size_t>(5 + stage / 2)) << stage;
    const PackFile* pack = lib.get("stage_" + std::to_string(stage), error);
    ASSERT_NE(pack, nullptr) << error;
    CollisionGrid grid;
    // Stage 7 asks its pack for grid 501 + 3 = 504; the three triangles are the count given to
    // sample_collision_grid().
    ASSERT_TRUE(pack->read_collision_grid(GRID + stage / 2, grid, error)) << error;
    EXPECT_EQ(grid.triangles.size(), 3u);
  }
}

}  // namespace

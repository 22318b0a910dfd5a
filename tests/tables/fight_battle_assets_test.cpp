// The battle asset load on packs made in memory: what it converts, and every
// failure text in load order, one table removed or damaged at a time.
#include <gtest/gtest.h>

#include "src/tables/battle_assets.h"
#include "tests/fixtures/fight_tables.h"
#include "tests/tables/fight_test_packs.h"

namespace fight_battle_assets_test {

// Loads battle assets from packs built in memory and checks the converted values, the error texts
// and the optional tables. Most tests start from a default FightPacks, replace or remove one of
// its tables, and call load, which opens a library over the packs and hands back the data, the
// error text and the result. lineup_of and fighter_assets supply the lineup and the leg table
// those loads need. The last test builds a request row directly, with no packs. F gives the
// expected 16.16 fixed-point values: F(0.5) is 32768 and F(-2.25) is -147456.
constexpr int32_t F(double v) { return static_cast<int32_t>(v * 65536); }

// The outcome of one load. The unique_ptr keeps the tables on the heap and makes a Load move-only,
// so returning one doesn't copy them.
struct Load {
  std::unique_ptr<BattleData> data = std::make_unique<BattleData>();
  std::string error;
  bool ok = false;
};

// The ids pick rows of the preset table, and the single entrant's row is appended to that table
// during the load.
BattleLineup lineup_of(std::vector<int32_t> ids) {
  BattleLineup l;
  l.build_ids = std::move(ids);
  BuildParts entrant;
  entrant.body = 2;
  entrant.leg = 1;  // leg class 2
  entrant.weapon[0] = 1;
  entrant.color = 9;
  entrant.sticker = 33;
  l.entrants = {entrant};
  return l;
}

// With the fixture's two presets the default ids mean preset 0 and the entrant, whose row lands at
// index 2. A test that changes the number of presets shifts what id 2 refers to.
Load load(fight_test::FightPacks& packs, int stage = 0, std::vector<int32_t> ids = {0, 2}) {
  Load l;
  PackLibrary lib;
  packs.open(lib);
  const BattleLineup lineup = lineup_of(std::move(ids));
  l.ok = tables_load_battle_assets(*l.data, lib, stage, lineup, l.error, lineup.entrants);
  return l;
}

// Writes a leg-motions row naming set 150 once per leg class, then the caller's other forms. The
// load wants 21 entries, for classes 0 to 20; a smaller count is there to make it fail.
std::string fighter_assets(const std::string& extra, int leg_motions = 21) {
  std::string s = "(leg-motions";
  for (int i = 0; i < leg_motions; ++i) s += " 150";
  return s + ")\n" + extra;
}

TEST(FightBattleAssets, OnePassConvertsEverything) {
  fight_test::FightPacks packs;
  // Class 0 gets four slots with tracks 1, -1, 5 and 0, one for each outcome checked below; class
  // 2 gets only slot 0. The empty (leg) row and classes 21 and -1 must be passed over without
  // failing the load.
  std::string timing =
      "(motion-timing (leg) (leg 0 (1 0.5 1 2) (-1 0 0 0) (5 0 0 0) (0 1 1 1)) (leg 21 (1 9 9 9))"
      " (leg -1 (1 9 9 9)) (leg 2 (1 0.25 0.5 0.75)))\n";
  packs.core_tables["tables/fighter_assets.sexp"] =
      fighter_assets(timing +
                     "(leg-radius (0 1 3.5) (2 1 -1) (3 1 0.5))\n(leg-root-motion (0 1.5 3) (2 0.25))\n"
                     "(leg-attachments (leg 0 900 (1 2 3 4 5 6 7) (0.5)) (leg 22 900 (1 1 1 1 1 1 1)))\n(ignored 1)\n");
  // The rails table is optional, so the load must still succeed without it and leave no points.
  packs.core_tables.erase("tables/camera_rails.sexp");
  Load l = load(packs);
  ASSERT_TRUE(l.ok) << l.error;
  const BattleData& d = *l.data;
  EXPECT_EQ(d.part_tables.presets.size(), 3u);  // two presets, then the entrant
  EXPECT_EQ(d.part_tables.presets[2].sticker, 33);
  // The addresses are compared, not the contents: entrants() must return the preset table itself,
  // so build ids index the presets and the entrant's row alike.
  EXPECT_EQ(&d.entrants(), &d.part_tables.presets);

  const LegClassAssets& c0 = d.leg_classes[0];
  EXPECT_EQ(c0.timing[0].track, 1);
  EXPECT_EQ(c0.timing[0].phase_a, F(0.5));
  EXPECT_EQ(c0.timing[3].phase_end, F(1));
  EXPECT_EQ(c0.radius, 2 * 65536);        // 3.5 clamped
  EXPECT_EQ(d.leg_classes[2].radius, 0);  // -1 clamped
  EXPECT_EQ(d.leg_classes[3].radius, F(0.5));
  EXPECT_EQ(c0.walk, F(1.5));
  EXPECT_EQ(c0.run, F(3));
  // The row (2 0.25) gives a walk value only, so run stays 0.
  EXPECT_EQ(d.leg_classes[2].run, 0);
  // Of the seven numbers the fourth is the selector and the seventh is b.z. The second attachment
  // lists only 0.5, so a.x takes it and a.y stays 0.
  EXPECT_EQ(c0.attachments[0].selector, 4);
  EXPECT_EQ(c0.attachments[0].b.z, F(7));
  EXPECT_EQ(c0.attachments[1].a.x, F(0.5));
  EXPECT_EQ(c0.attachments[1].a.y, 0);
  EXPECT_EQ(d.leg_classes[20].timing[0].phase_a, 0);  // class 21 and -1 ignored

  // Classes 0 (preset 0's leg) and 2 (the entrant's) got their motions; slot 0 of
  // class 2 takes track 1's root curves.
  EXPECT_TRUE(c0.motions_loaded);
  EXPECT_TRUE(c0.slots[0].loaded);
  EXPECT_FALSE(c0.slots[1].loaded);  // track -1
  EXPECT_FALSE(c0.slots[2].loaded);  // track 5 of a clip of two
  EXPECT_TRUE(c0.slots[3].loaded);   // track 0: no curves, but loaded
  EXPECT_FALSE(c0.slots[3].translate_x.present);
  const LegClassAssets& c2 = d.leg_classes[2];
  EXPECT_TRUE(c2.motions_loaded);
  ASSERT_TRUE(c2.slots[0].loaded);
  EXPECT_EQ(c2.slots[0].translate_x.values, (std::vector<Fixed>{0, F(1.5), F(-2.25)}));
  EXPECT_EQ(c2.slots[0].translate_z.values, (std::vector<Fixed>{F(0.5), 0, F(3)}));
  EXPECT_EQ(c2.slots[0].translate_x.times, (std::vector<int16_t>{0, 30}));
  EXPECT_EQ(c2.slots[0].translate_x.mode, 0x4000);
  // No build in the lineup has leg class 1, so its motions stay unloaded even though the table
  // names a set for it.
  EXPECT_FALSE(d.leg_classes[1].motions_loaded);

  ASSERT_EQ(d.entry_points.size(), 2u);
  EXPECT_EQ(d.entry_points[0].x, F(12.5));
  EXPECT_EQ(d.entry_points[0].z, F(-30.25));
  EXPECT_EQ(d.entry_points[0].heading, 1073744870u);
  // Headings are unsigned, so -1073744870 is stored as 3221222426; the cast brings the sign back.
  EXPECT_EQ(static_cast<int32_t>(d.entry_points[1].heading), -1073744870);

  EXPECT_TRUE(d.collision.loaded);
  EXPECT_EQ(d.collision.cells.size(), 4096u);
  EXPECT_EQ(d.collision.cells[5], 0u);
  EXPECT_EQ(d.collision.cells[0], 0xFFFFFFFFu);
  EXPECT_EQ(d.collision.cell_size.y, F(8));
  EXPECT_EQ(d.collision.centre.x, F(-2.5));
  ASSERT_EQ(d.collision.triangles.size(), 1u);
  EXPECT_EQ(d.collision.triangles[0].v[1].x, F(1.5));
  EXPECT_EQ(d.collision.triangles[0].type, 1003);
  EXPECT_EQ(d.collision.surface_bits[3], 0x10u);

  EXPECT_EQ(d.ai.routes.size(), 6u);
  EXPECT_TRUE(d.scene_ending.loaded);
  EXPECT_EQ(d.rail_points.mode, 0);  // no rails table: empty, mode set
  EXPECT_TRUE(d.rail_points.points.empty());
}

TEST(FightBattleAssets, CameraRailsOfTheStage) {
  fight_test::FightPacks packs;
  // Stage 0 has two rows. Their points add up, 2 + 1 = 3, but the second row's zones overwrite
  // from slot 0, so the first zone starts with 5 and not 0. The rails 1 row must add nothing.
  packs.core_tables["tables/camera_rails.sexp"] =
      "(rails 0 (points (1 2 3) (4 5 6)) (zones (0 1) (1 2)))\n(rails 1 (points (9 9 9)))\n"
      "(rails 0 (points (7 8 9)) (zones (5 6) (a) (1 1) (2 2) (3 3) (4 4) (9 9)))\n";
  Load l = load(packs, 9);  // stage 9 reads stage 0
  ASSERT_TRUE(l.ok) << l.error;
  const RailPoints& r = l.data->rail_points;
  EXPECT_EQ(r.mode, 0);
  ASSERT_EQ(r.points.size(), 3u);
  EXPECT_EQ(r.points[2].x, F(7));
  EXPECT_EQ(r.zones[0][0], 5);
  EXPECT_EQ(r.zones[1][0], 0);  // (a) reads 0 0
  EXPECT_EQ(r.zones[4][1], 3);  // the sixth and seventh zones are ignored
}

TEST(FightBattleAssets, FailureTextsInLoadOrder) {
  struct Case {
    const char* what;
    // Edits the packs in place before they are opened.
    std::function<void(fight_test::FightPacks&)> damage;
    std::string error;
    int stage = 0;
  };
  // The graph is stored under the 1689 name, so the search misses the 1688 name just before it
  // succeeds, and that miss stays in the error text. An unlisted motion set adds no text of its
  // own, which leaves this one after the prefix.
  const std::string nav_stale = "pack stage_0 has no nav/1688_b01_shibuya.sexp";
  // Each case breaks one thing, so the steps before it must pass. The grid cases drop one cell
  // from 32 x 4 x 32 = 4096 or 32 x 32 = 1024, and for stages 9 and -4 the text gives the number
  // asked for.
  const Case cases[] = {
      {"manifest", [](auto& p) { p.with_manifest = false; }, "pack core has no manifest"},
      {"stage table", [](auto& p) { p.with_stage_table = false; }, "pack core has no stage table"},
      {"bodies", [](auto& p) { p.core_tables.erase("tables/bodies.sexp"); }, "pack core has no tables/bodies.sexp"},
      {"no presets", [](auto& p) { p.core_tables["tables/vantoors.sexp"] = ""; }, "part tables empty in the core pack"},
      {"no back rows", [](auto& p) { p.core_tables["tables/back_weapons.sexp"] = ""; },
       "weapon tables missing in the core pack"},
      {"fighter assets", [](auto& p) { p.core_tables.erase("tables/fighter_assets.sexp"); },
       "pack core has no tables/fighter_assets.sexp"},
      {"20 leg motions",
       [](auto& p) {
         // Both named forms are present here; 20 motions instead of 21 are enough to give the same
         // text.
         p.core_tables["tables/fighter_assets.sexp"] = fighter_assets("(leg-radius)\n(leg-root-motion)\n", 20);
       },
       "tables/fighter_assets.sexp has no leg-radius or leg-root-motion: run kg_extract --only fighters"},
      {"no root motion",
       [](auto& p) { p.core_tables["tables/fighter_assets.sexp"] = fighter_assets("(leg-radius)\n"); },
       "tables/fighter_assets.sexp has no leg-radius or leg-root-motion: run kg_extract --only fighters"},
      {"scene cameras", [](auto& p) { p.core_tables["tables/scene_cameras.sexp"] = "(scene"; },
       "can't parse tables/scene_cameras.sexp (run kg_extract --only scenes)"},
      {"AI rows", [](auto& p) { p.core_tables["tables/ai.sexp"] = ""; },
       "AI: tables/ai.sexp: missing rows (kg_extract --only tables)"},
      {"route graph", [](auto& p) { p.stage_tables.clear(); },
       "AI: stage_0: no route graph (kg_extract --only nav, then cook)"},
      {"stage pack", [](auto& p) { p.with_stage_pack = false; }, "AI: no pack stage_0 in the plan"},
      {"4095 cells", [](auto& p) { p.grid.cells.pop_back(); },
       "stage 9 collision: the cell arrays aren't 32 x 4 x 32 and 32 x 32", 9},
      {"1023 floor cells", [](auto& p) { p.grid.floor_cells.pop_back(); },
       "stage -4 collision: the cell arrays aren't 32 x 4 x 32 and 32 x 32", -4},
      {"collision id", [](auto& p) { p.stages.stages[0].collision = 777; },
       "stage 0 collision: pack stage_0 has no collision grid 777"},
      // Back row 0 is a melee weapon: no back mount has an attack clip.
      {"melee on a back mount",
       [](auto& p) { p.core_tables["tables/vantoors.sexp"] = "(vantoor (id 0) (weapon (back_b 0 0)))\n"; },
       "build 0: melee weapon 0 on back mount 3"},
      // Absent from the manifest: the text as it stands, the route search's last miss.
      {"motion set unlisted", [](auto& p) { p.manifest.clear(); }, "leg class 0 motions: " + nav_stale},
      {"motion set missing", [](auto& p) { p.motions.asset = 151; },
       "leg class 0 motions: pack leg_0 has no motion set 150"},
  };
  for (const Case& c : cases) {
    fight_test::FightPacks packs;
    packs.stage_tables.clear();
    packs.stage_tables["nav/1689_b02_umihotaru.sexp"] = fixtures::fight_nav_text(6);
    // Runs after the graph is put in place: the route graph case clears the stage tables, and the
    // setup would undo that if it came later.
    c.damage(packs);
    Load l = load(packs, c.stage);
    EXPECT_FALSE(l.ok) << c.what;
    EXPECT_EQ(l.error, c.error) << c.what;
  }
}

TEST(FightBattleAssets, TheSceneEndingIsOptional) {
  fight_test::FightPacks packs;
  packs.core_tables.erase("tables/scene_ending.sexp");
  // The first graph name: no earlier miss is left in the text.
  packs.stage_tables = {{"nav/1687_b00_shinjuku.sexp", fixtures::fight_nav_text(6)}};
  Load l = load(packs);
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_EQ(l.error, "");
  EXPECT_FALSE(l.data->scene_ending.loaded);
  // Without the table the first shot's route reads -1, not 0.
  EXPECT_EQ(l.data->scene_ending.shots[0].route, -1);
}

TEST(FightBattleAssets, AGridWithoutSurfaceBitsWarns) {
  fight_test::FightPacks packs;
  // Entry 3 holds 0x10 in the default grid; clearing it is enough to bring the warning.
  packs.grid.surface_bits[3] = 0;
  // Capturing has to start before the load, or the warning is missed. It goes to stderr and not
  // into the error text, and the load still succeeds.
  testing::internal::CaptureStderr();
  Load l = load(packs);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "collision grid 501: no surface bits (run kg_extract --only collision)\n");
  EXPECT_TRUE(l.ok) << l.error;
}

TEST(FightBattleAssets, BuildRequestsCarryTheEntrantsParts) {
  BuildParts b;
  b.body = 3;
  b.leg = 4;
  // The eight part values all differ, so two swapped fields would show.
  for (int k = 0; k < 4; ++k) b.weapon[k] = 10 + k;
  b.color = 5;
  b.sticker = 6;
  FighterBuildRow r;
  // A name left from earlier use must be cleared by the call.
  r.name = "old";
  tables_init_build_request(r, b);
  EXPECT_EQ(std::vector<int32_t>({r.body, r.leg, r.weapons[0], r.weapons[1], r.weapons[2], r.weapons[3], r.colour,
                                  r.sticker}),
            (std::vector<int32_t>{3, 4, 10, 11, 12, 13, 5, 6}));
  EXPECT_EQ(r.name, "");
}

}  // namespace fight_battle_assets_test

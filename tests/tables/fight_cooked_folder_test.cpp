// The whole data folder cooked by the pack cook into a cache, then loaded
// into a BattleData at a fight start.
#include <gtest/gtest.h>

#include "src/packs/pack_library.h"
#include "src/tables/battle_assets.h"
#include "src/tables/stage_props_load.h"
#include "tests/fixtures/fight_tables.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

TEST(FightCookedFolder, TheWholeFolderLoadsIntoABattleData) {
  fixtures::DataFolder d("fight_cooked");
  fixtures::write_whole_data_folder(d);
  PackLibrary lib;
  std::string error;
  ASSERT_TRUE(lib.open(d.root, d.root + "/cache", error)) << error;
  const BattleLineup lineup = fixtures::whole_folder_lineup();
  BattleData data;
  ASSERT_TRUE(tables_load_battle_assets(data, lib, 0, lineup, error, lineup.entrants)) << error;
  EXPECT_EQ(data.part_tables.bodies.size(), 16u);
  EXPECT_EQ(data.part_tables.legs.size(), 43u);
  EXPECT_EQ(data.part_tables.presets.size(), 1191u);
  EXPECT_EQ(data.weapon_tables.arm.size(), 76u);
  EXPECT_EQ(data.ai.opponents.size(), 1187u);
  EXPECT_EQ(data.ai.routes.size(), 24u);
  ASSERT_EQ(data.entry_points.size(), 2u);
  EXPECT_EQ(data.entry_points[0].heading, 1073744870u);
  EXPECT_EQ(data.collision.cells.size(), 4096u);
  EXPECT_TRUE(data.scene_ending.loaded);
  EXPECT_EQ(data.camera_rails.points.size(), 6u);
  bool any_motions = false;
  for (const LegClassAssets& c : data.leg_classes) any_motions |= c.motions_loaded != 0;
  EXPECT_TRUE(any_motions);
  // The cooked fighter table has no build rows of its own: the entrant's
  // row is row 0, and ids beyond the rows assemble it under their own id.
  ASSERT_EQ(data.builds.size(), 3u);
  EXPECT_EQ(data.builds[2].build_id, 1190);
  EXPECT_EQ(data.builds[2].body_class, -1);  // body 1 of a one-entry class list
  ASSERT_EQ(data.graph_nodes.size(), 2u);
  EXPECT_EQ(data.graph_nodes[0].children, std::vector<int32_t>{1});
  EXPECT_EQ(data.graph_nodes[1].translate.y, 0x18000);

  StageProps props;
  ASSERT_TRUE(tables_load_stage_props(props, lib.core, error)) << error;
  EXPECT_EQ(props.pickup_weights.size(), 56u);
  EXPECT_EQ(props.day_rows.size(), 60u);
}

}  // namespace

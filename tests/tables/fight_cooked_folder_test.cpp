// The whole data folder cooked by the pack cook into a cache, then loaded
// into a BattleData at a fight start.
#include <gtest/gtest.h>

#include "src/packs/pack_library.h"
#include "src/tables/battle_assets.h"
#include "src/tables/stage_props_load.h"
#include "src/world/machine/fighter_build.h"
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
  EXPECT_EQ(data.rail_points.points.size(), 6u);
  bool any_motions = false;
  for (const LegClassAssets& c : data.leg_classes) any_motions |= c.motions_loaded != 0;
  EXPECT_TRUE(any_motions);
  // Builds 0, 7 and 1190 of the cooked fighter table's 1190 rows and the
  // entrant's after them: 1190 is the entrant's own row.
  ASSERT_EQ(data.builds.size(), 3u);
  const FighterBuild& arm = data.builds[0];
  EXPECT_EQ(arm.body_class, 0);
  EXPECT_EQ(arm.leg_class, 0);
  EXPECT_EQ(arm.weapon_class[0], 0);
  EXPECT_EQ(arm.leg_graph, 0);
  const BuildMotionTrack* stepped = fighter_clip_track(fighter_motion_clip(arm.leg_motions, 0), 1);
  ASSERT_NE(stepped, nullptr);
  EXPECT_EQ(stepped->step_times[0], std::vector<uint16_t>{20});  // the step curve after three animated rotations
  EXPECT_EQ(stepped->rotate[0].values, (std::vector<int32_t>{0x4000, -0x4000}));
  EXPECT_EQ(arm.arm_a_motions.clips.size(), 1u);
  ASSERT_EQ(arm.muzzles[0].size(), 1u);
  EXPECT_EQ(arm.muzzles[0][0].position.x, 0x18000);
  EXPECT_EQ(arm.muzzles[0][0].node, 3);
  const BuildWeaponBlock& block = arm.blocks[0];
  EXPECT_EQ(block.clip_last_frame, -0x10000);  // clip 0
  EXPECT_EQ(block.frame_end, -0x10000);
  ASSERT_EQ(block.attach[0].size(), 1u);
  EXPECT_EQ(block.attach[0][0].position.x, 0x8000);
  ASSERT_EQ(block.tracks.size(), 1u);
  EXPECT_EQ(block.tracks[0].joint, 6);
  EXPECT_EQ(block.tracks[0].rotate[0].values, (std::vector<int32_t>{205887, 0}));  // pi and -0.0
  EXPECT_EQ(arm.mounts[0].size(), 1u);
  // Row 7: body class 2, whose empty back slots take the class-30 frame's
  // mounts, with no muzzles or blocks.
  const FighterBuild& frame = data.builds[1];
  EXPECT_EQ(frame.build_id, 7);
  EXPECT_EQ(frame.body_class, 2);
  EXPECT_EQ(frame.weapon_class[2], 30);
  EXPECT_EQ(frame.weapon_class[3], 30);
  ASSERT_EQ(frame.mounts[2].size(), 1u);
  EXPECT_EQ(frame.mounts[2][0].position.x, 0x30000);
  EXPECT_EQ(frame.mounts[2][0].rotation[2], 0x40000BE6u);
  EXPECT_EQ(frame.mounts[2][0].node, 0x100);
  EXPECT_EQ(frame.mounts[3].size(), 1u);  // the back-b frame is the same model
  EXPECT_TRUE(frame.muzzles[2].empty());
  EXPECT_TRUE(frame.blocks[2].tracks.empty());
  EXPECT_EQ(data.builds[2].build_id, 1190);
  EXPECT_EQ(data.builds[2].body_class, 2);  // the entrant's row, after the 1190 loadout rows
  ASSERT_EQ(data.graph_nodes.size(), 2u);
  EXPECT_EQ(data.graph_nodes[0].children, std::vector<int32_t>{1});
  EXPECT_EQ(data.graph_nodes[1].translate.y, 0x18000);

  StageProps props;
  ASSERT_TRUE(tables_load_stage_props(props, lib.core, error)) << error;
  EXPECT_EQ(props.pickup_weights.size(), 56u);
  EXPECT_EQ(props.day_rows.size(), 60u);
}

}  // namespace

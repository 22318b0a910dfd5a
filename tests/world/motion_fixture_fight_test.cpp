// The whole fixture data folder cooked and loaded into a BattleData, one
// fighter set up from its entrant build on the fixture stage, then moved by
// a pad script through world steps.
#include <gtest/gtest.h>

#include <memory>

#include "src/packs/pack_library.h"
#include "src/tables/battle_assets.h"
#include "src/world/machine/fighter_setup.h"
#include "src/world/machine/pad_script.h"
#include "src/world/motion/motion_states.h"
#include "src/world/step_input.h"
#include "src/world/world.h"
#include "src/world/world_step.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

TEST(MotionFixtureFight, APadWalksAndRunsTheFixtureMachine) {
  fixtures::DataFolder d("motion_fight");
  fixtures::write_whole_data_folder(d);
  PackLibrary lib;
  std::string error;
  ASSERT_TRUE(lib.open(d.root, d.root + "/cache", error)) << error;
  BattleLineup lineup;
  lineup.build_ids = {0, 1190};
  BuildParts entrant;
  entrant.body = 1;
  entrant.leg = 2;
  lineup.entrants = {entrant};
  auto data = std::make_shared<BattleData>();
  ASSERT_TRUE(tables_load_battle_assets(*data, lib, 0, lineup, error, lineup.entrants)) << error;
  ASSERT_EQ(data->entrants().size(), 1191u);

  auto w = std::make_unique<World>();
  w->battle_data = data;
  w->battle_phase = 1;
  Fighter& f = w->fighters[0];
  const EntryPoint& e = data->entry_points[0];
  fighter_setup(f, *data, 0, 0, data->entrants()[1190], 1190, FighterPlacement{{e.x, e.y, e.z}, e.heading});
  f.active = 1;
  for (uint16_t& m : f.button_map) m = 0;
  f.button_map[5] = 0x100;  // A runs, and nothing else
  ASSERT_GT(f.walk, 0);
  // The fixture's leg classes carry no root motion for the walk and run
  // clips and a radius of 0 (a body on the floor plane never leaves its
  // spot), so the speeds play as distances a step on a body of 1.0.
  f.walk_is_rate = f.run_is_rate = 0;
  f.radius = kFixedOne;

  PadScript script;
  script.lines = {{30, 0, 0, 0, 0, 0}, {60, 0, 1, 0, 0, 0}, {60, 0, 1, 0, 0, 0x100}};
  const FixedVec3 start = f.pos;
  bool walked = false, ran = false;
  for (int n = 0; n < 150; ++n) {
    StepInput in;
    in.pads[0] = sim_input_script_pad(script);
    world_step(*w, in);
    walked |= f.state == kStateWalk;
    ran |= f.state == kStateRun;
  }
  EXPECT_TRUE(walked);
  EXPECT_TRUE(ran);
  const int64_t dx = int64_t{f.pos.x} - start.x, dz = int64_t{f.pos.z} - start.z;
  EXPECT_GT(dx * dx + dz * dz, int64_t{kFixedOne} * kFixedOne);  // it went somewhere
  EXPECT_EQ(f.on_ground, 1);
  EXPECT_EQ(f.pose.hit_points[13].kind, 3);  // the pose update ran on the assembled build
}

}  // namespace

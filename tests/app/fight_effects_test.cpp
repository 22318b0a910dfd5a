// The fight effects through the run loop's tick on the cooked whole data
// folder: a route that kills the opponent, with the effects' trace on,
// prints the golden "fx step" lines, leaves the wreck its cloud, and the
// part-break test switch starts its break at its update.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "src/effects/effects_system.h"
#include "tests/app/run_harness.h"
#include "tests/fixtures/golden_text.h"
#include "tests/fixtures/run_command.h"

namespace fight_effects_test {

struct FightEffects : ::testing::Test, run_harness::FightFolderRun {
  FightEffects() : FightFolderRun("fight_effects_test_data") {}
  void SetUp() override {
    setenv("KESTRELGRIND_FX_TRACE", "1", 1);
    setenv("KESTRELGRIND_DEV_BREAK", "0,1,400", 1);
    open_folder("fight_effects_test_");
  }
  void TearDown() override {
    close_folder();
    unsetenv("KESTRELGRIND_FX_TRACE");
    unsetenv("KESTRELGRIND_DEV_BREAK");
  }
};

TEST_F(FightEffects, AKillPrintsTheTraceLinesAndLeavesTheWreckItsCloud) {
  state.options.route = (dir / "fight.route").string();
  std::ofstream(state.options.route) << "* 700 kill\n";
  ASSERT_EQ(run_setup(ctx), 0) << ctx.error;
  run_harness::place_fixture_opponent(state.world, ctx.front_end.roster_tables);
  testing::internal::CaptureStdout();
  ctx.front_end.fight.fight_request = 1;
  tick(1);
  ASSERT_TRUE(ctx.battle.active) << ctx.error;
  int32_t break_update = -1;
  bool wreck_cloud = false;
  for (int n = 0; n < 900 && ctx.battle.active; ++n) {
    tick(1);
    const EffectsSystem& fx = *ctx.battle.effects;
    if (break_update < 0 && fx.fighter_fx[0].arm_states[1] != 0)
      break_update = static_cast<int32_t>(fx.update_count) - 1;
    wreck_cloud = wreck_cloud || fx.fighter_fx[1].follower_flag == 1;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(break_update, 400);
  EXPECT_EQ(state.world.fighters[0].combat.kills, 1);
  EXPECT_TRUE(wreck_cloud);
  const std::string lines = fixtures::lines_starting(out, "fx step ");
  EXPECT_NE(lines.find(" fighter 0: events "), std::string::npos) << lines;
  const std::string path = fixtures::source_path(GOLDEN_DIR) + "/fight_fx_trace.txt";
  std::string golden;
  if (fixtures::golden_text(path, lines, golden)) GTEST_SKIP() << "wrote " << path;
  EXPECT_EQ(lines, golden);
}

}  // namespace fight_effects_test

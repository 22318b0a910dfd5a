// The developer battle loop, KESTRELGRIND_DEV_BATTLE_LOOP (read once per
// process, so each setting is a run of its own): with "600:3" the fight
// restarts three times once it has run 600 steps; with "600" it never does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "src/app/run_game.h"
#include "tests/app/run_harness.h"

namespace battle_loop_test {

using run_harness::count_of;

struct BattleLoop : ::testing::Test, run_harness::FightFolderRun {
  BattleLoop() : FightFolderRun("battle_loop_test_data") {}
  void SetUp() override { open_folder("battle_loop_test_"); }
  void TearDown() override { close_folder(); }
  bool looping() const {
    const char* v = std::getenv("KESTRELGRIND_DEV_BATTLE_LOOP");
    return v && std::string(v) == "600:3";
  }
};

TEST_F(BattleLoop, RestartsTheFightAsSet) {
  testing::internal::CaptureStdout();
  ctx.front_end.fight.fight_request = 1;
  tick(1);
  ASSERT_TRUE(ctx.battle.active) << ctx.error;
  tick(4 * 600 + 50);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(count_of(out, "battle: selector "), looping() ? 4 : 1) << out;
  EXPECT_EQ(ctx.battle.loop_count, looping() ? 3 : 0);
  EXPECT_TRUE(ctx.battle.active);
}

// A restart that fails is reported and counted; no end follows it, and the
// run is idle afterwards.
TEST_F(BattleLoop, AFailedRestartIsCounted) {
  if (!looping()) GTEST_SKIP() << "the loop is off in this run";
  testing::internal::CaptureStderr();
  ctx.front_end.fight.fight_request = 1;
  tick(1);
  ASSERT_TRUE(ctx.battle.active) << ctx.error;
  state.world.story.area_selected = 6;  // a stage without entry points
  tick(650);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(err, "battle loop: "), 1) << err;
  EXPECT_EQ(ctx.battle.loop_count, 1);
  EXPECT_FALSE(ctx.battle.active);
}

}  // namespace battle_loop_test

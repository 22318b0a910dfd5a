// The developer battle loop, KESTRELGRIND_DEV_BATTLE_LOOP (read once per
// process, so each setting is a run of its own): with "600:3" the fight
// restarts three times once it has run 600 steps; with "600" it never does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "src/app/run_game.h"
#include "src/reports/reports.h"
#include "src/story/story_rumble.h"
#include "tests/app/run_harness.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct BattleLoop : ::testing::Test, run_harness::RunHarness {
  fixtures::DataFolder data{"battle_loop_test_data"};

  void SetUp() override {
    make_dir("battle_loop_test_");
    fixtures::write_whole_data_folder(data);
    std::string error;
    ASSERT_TRUE(packs.open(data.root, (dir / "cache").string(), error)) << error;
    state.options.data_dir = data.root;
    state.options.state = 3;
    state.options.seed = 1;
    report_clear_queued();
    start_framework();
    setenv("KESTRELGRIND_DEV_ENTRY", "1", 1);
    ASSERT_EQ(run_setup(ctx), 0) << ctx.error;
    RumbleContext& r = state.world.rumble[0];
    story_rumble_fill_roster(state.world, ctx.front_end.roster_tables, 0, 1, OpponentTicket{1, 1, 1, -1, -1}, 1);
    r.entrants = std::max(r.entrants, 2);
    r.roster[1].start_set = 1;
    r.roster[1].start_x = -8 * 65536;
    r.roster[1].start_z = 20 * 65536;
  }
  void TearDown() override {
    if (ctx.battle.active) battle_run_end(ctx.battle, state, nullptr);
    unsetenv("KESTRELGRIND_DEV_ENTRY");
    stop();
  }
  void tick(int steps) {
    for (int i = 0; i < steps; ++i) {
      state.world.battle_state.slots[1].ai_hold = 1;  // the opponent stays put
      state.time_accumulator = kFixedStep;
      ctx.tick_fixed_steps();
    }
  }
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
  EXPECT_EQ(count(out, "battle: selector "), looping() ? 4 : 1) << out;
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
  EXPECT_EQ(count(err, "battle loop: "), 1) << err;
  EXPECT_EQ(ctx.battle.loop_count, 1);
  EXPECT_FALSE(ctx.battle.active);
}

}  // namespace

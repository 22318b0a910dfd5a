// A story fight through the run loop's tick: a fake clock, the cooked whole
// data folder, a kind-1 fight request set by the test and a route file whose
// fight commands reach the simulation through the tick's step input.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/core/paths.h"
#include "framework/lumek/framework.h"
#include "src/app/run_game.h"
#include "src/input/aim.h"
#include "src/packs/pack_library.h"
#include "src/reports/reports.h"
#include "src/story/story_rumble.h"
#include "tests/app/run_harness.h"
#include "tests/fixtures/whole_data_folder.h"

namespace fight_run_test {

struct FightRun : ::testing::Test, run_harness::RunHarness {
  fixtures::DataFolder data{"fight_run_test_data"};

  void SetUp() override {
    make_dir("fight_run_test_");
    fixtures::write_whole_data_folder(data);
    std::string error;
    ASSERT_TRUE(packs.open(data.root, (dir / "cache").string(), error)) << error;
    state.options.data_dir = data.root;
    state.options.state = 3;  // a new game with the day's line-up
    state.options.seed = 1;
    watch_asked_reports();
    start_framework();
    setenv("KESTRELGRIND_DEV_ENTRY", "1", 1);  // loadout 1: legs with a radius, which the door needs
  }
  void TearDown() override {
    unsetenv("KESTRELGRIND_DEV_ENTRY");
    stop();
  }

  void start(const std::string& route) {
    state.options.route = (dir / "fight.route").string();
    std::ofstream(state.options.route) << route;
    ASSERT_EQ(run_setup(ctx), 0) << ctx.error;
    run_harness::place_fixture_opponent(state.world, ctx.front_end.roster_tables);
    ctx.front_end.fight.fight_request = 1;
    tick(1);
    ASSERT_TRUE(ctx.battle.active) << ctx.error;
    // The player's walk-in kind is a draw, and the draws before it move with
    // the computer fighter's thinking: take walk 2, which stays clear of the
    // fixture stage's other doors (walk 1 crosses the arena onto one and
    // leaves through it).
    BattleSlot& s = state.world.battle_state.slots[0];
    ASSERT_GE(s.scene, 1);
    ASSERT_LE(s.scene, 4);
    s.scene = 2;
  }
  // The opponent is held where it was put: thinking, it walks the fixture's
  // route to an exit door and leaves, and the player, left alone, exits too.
  void tick(int steps) {
    for (int i = 0; i < steps; ++i) {
      state.world.battle_state.slots[1].ai_hold = 1;
      state.time_accumulator = kFixedStep;
      ctx.tick_fixed_steps();
    }
  }
};

// Runs until the fight's mode leaves 0 (at most `limit` steps), holding
// the player's score where the test put it; the number of steps run.
int run_until_ended(FightRun& f, int limit, int32_t score) {
  World& w = f.state.world;
  int n = 0;
  while (w.battle_state.mode == 0 && n < limit) {
    w.fighters[0].combat.score = score;  // crates and kills would move it
    f.tick(1);
    ++n;
  }
  return n;
}

// The player walks in (about 600 steps), then the route sends it to the
// door: the exit scene ends the fight returned, with the prize of its score
// at the story's factor; the run's end keeps the result and drops the fight.
TEST_F(FightRun, DoorEndsTheFightReturnedWithThePrize) {
  testing::internal::CaptureStdout();
  start("* 700 pose\n* 0 door\n");
  World& w = state.world;
  ASSERT_NE(w.battle_data, nullptr);
  EXPECT_EQ(w.fighters[0].seat, 0);
  EXPECT_EQ(w.fighters[1].active, 1);  // the opponent was placed
  w.story.money_won = 3;
  run_until_ended(*this, 2000, 1000);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("route: pose: at 12.500"), std::string::npos) << out;
  EXPECT_NE(out.find("route: fight.route:2 in state 0x3: door"), std::string::npos) << out;
  const BattleResult& r = w.battle_state.result;
  EXPECT_EQ(w.battle_state.mode, 1);
  EXPECT_EQ(w.battle_state.slots[0].scene, 6);
  EXPECT_EQ(r.returned, 1);
  EXPECT_EQ(r.prize, 3000);
  EXPECT_GT(r.steps, 700);

  ctx.front_end.fight.end_fight = 1;
  tick(1);
  EXPECT_FALSE(ctx.battle.active);
  EXPECT_EQ(w.battle_data, nullptr);
  EXPECT_EQ(w.fighters[0].active, 0);
  EXPECT_EQ(w.battle_state.result.prize, 3000);
}

// "die" credits the nearest opponent with the player's machine: the
// destroyer replays its shot at the wreck (scene 7 phase 1) before the fight
// ends lost.
TEST_F(FightRun, DieEndsTheFightLostAfterTheReplay) {
  testing::internal::CaptureStdout();
  start("* 700 die\n");
  World& w = state.world;
  int die_step = -1, replay_steps = 0;
  for (int n = 0; n < 3000 && w.battle_state.mode == 0; ++n) {
    tick(1);
    const BattleSlot& s = w.battle_state.slots[0];
    if (die_step < 0 && s.scene == 7) die_step = n;
    replay_steps += s.scene == 7 && s.scene_phase == 1;
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(w.battle_state.mode, 2);
  EXPECT_EQ(w.battle_state.result.returned, 0);
  EXPECT_GT(die_step, 600);
  EXPECT_EQ(replay_steps, 511);  // 179 steps of aiming, then the wreck's clip and the last step
}

// "kill" destroys an opponent for the player; "win" reports the player's
// standing and holds it immune while it asks for more kills.
TEST_F(FightRun, KillAndWinFindThePlayer) {
  testing::internal::CaptureStdout();
  start("* 700 kill\n* 60 win:1\n");
  World& w = state.world;
  tick(900);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(w.fighters[0].combat.kills, 1) << out;
  EXPECT_NE(out.find("route: win: 1 kills"), std::string::npos) << out;
  EXPECT_EQ(w.profile.kills, 1);
}

// A mouse move in a fight turns the player's machine through the tick: the
// aim reference takes the fighter's turn rate as the turn step, so the move
// goes out a whole step at a time and the rest on the step after. The dummy
// video driver gives the run loop its relative mouse mode.
TEST_F(FightRun, MouseMoveTurnsTheMachineByTurnSteps) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  struct VideoOff {
    ~VideoOff() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  } video_off;
  testing::internal::CaptureStdout();
  start("* 5000 pose\n");
  tick(700);  // the walk-in is over
  testing::internal::GetCapturedStdout();
  World& w = state.world;
  Fighter& f = w.fighters[0];
  ASSERT_EQ(w.battle_state.slots[0].scene, 0);
  ASSERT_TRUE(ctx.mouse_captured);
  // The fixture's player has the alternative sticks: a yaw step turns the
  // legs, in the air at the air turn rate.
  ASSERT_EQ(f.control_options & 1u, 1u);
  const Angle rate = f.airborne ? f.air_turn_rate : f.turn_rate;
  const float q = input_angle_to_radians(static_cast<int32_t>(rate));
  ASSERT_GT(q, 0.0f);
  input.mouse_dx = 2.5f * q / kMouseRadiansPerCount;  // two and a half turn steps
  std::vector<int32_t> sent;
  std::vector<int64_t> turned;
  for (int n = 0; n < 4; ++n) {
    const Angle before = f.heading;
    tick(1);
    sent.push_back(input.aim_steps[0].look_dx);
    turned.push_back(static_cast<int32_t>(before - f.heading));
  }
  EXPECT_EQ(sent[0], 65536);
  EXPECT_EQ(sent[1], 65536);
  EXPECT_NEAR(sent[2], 32768, 64);
  EXPECT_EQ(sent[3], 0);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(turned[n], (sent[n] * int64_t{rate} + 0x8000) >> 16) << n;
}

}  // namespace fight_run_test

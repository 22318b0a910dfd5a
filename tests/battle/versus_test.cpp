// Versus fights through the battle run on the cooked whole data folder: who
// enters with which build, the split views, the borrowed RumbleContext, a
// failed start, the tallies over two fights, and the knock-out hook.
#include "src/battle/versus.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <SDL2/SDL.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "src/audio/audio.h"
#include "src/battle/battle.h"
#include "src/versus/lobby.h"
#include "src/world/scenes/versus_end.h"
#include "src/world/world.h"
#include "tests/app/run_harness.h"
#include "tests/fixtures/battle_sound_banks.h"
#include "tests/fixtures/run_command.h"

namespace {

struct VersusRun : ::testing::Test, run_harness::FightFolderRun {
  VersusRun() : FightFolderRun("versus_test_data") {}
  void SetUp() override { open_folder("versus_test_"); }
  void TearDown() override { close_folder(); }
  VsLobby& lobby() { return ctx.front_end.lobby; }
  int32_t roster_builds() { return static_cast<int32_t>(ctx.front_end.roster_tables.loadouts.size()); }
  void stored(int seat, uint8_t loaded) {
    VsSave& s = lobby().saves.emplace_back();
    s.ok = loaded == 1;
    s.build = ctx.front_end.roster_tables.loadouts.at(1);
    for (int k = 0; k < 11; ++k) s.buttons[k] = 20 + k;
    lobby().joined[seat] = 1;
    lobby().build_pick[seat] = 1;
    lobby().save_pick[seat] = static_cast<int32_t>(lobby().saves.size()) - 1;
  }
  void lobby_machine(int seat, int32_t build) {
    lobby().joined[seat] = 1;
    lobby().build_pick[seat] = build;
    lobby().save_pick[seat] = -1;
  }
  // Starts a versus fight as the tick does; the printed lines in `printed`.
  bool start() {
    ctx.front_end.versus = 1;
    ctx.front_end.fight.fight_request = 1;
    testing::internal::CaptureStdout();
    const bool ok = battle_run_start(ctx.battle, state, ctx.front_end, ctx.ui, renderer, packs, nullptr, error);
    // The scenery's and the machines' own lines aside.
    std::istringstream lines(testing::internal::GetCapturedStdout());
    printed.clear();
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("vs: ", 0) == 0) printed += line + "\n";
    return ok;
  }
  std::string end() {
    testing::internal::CaptureStdout();
    battle_run_end(ctx.battle, state, nullptr);
    return testing::internal::GetCapturedStdout();
  }
  // Knocks fighter `loser` out and steps through the versus menu to the end.
  void play_out(int loser, int menu_seat) {
    World& w = state.world;
    for (int i = 0; i < 2; ++i) {  // armed, so only the knock-out decides
      w.fighters[i].combat.weapons[0].weapon_id = 0;
      w.fighters[i].combat.weapons[0].fitted = 1;
    }
    w.fighters[loser].combat.durability = 0;
    StepInput in;
    for (int i = 0; i < 300 && w.vs.state != kVsMenu; ++i)
      battle_run_step(ctx.battle, state, ctx.ui, renderer, packs, nullptr, in);
    ASSERT_EQ(w.vs.state, kVsMenu);
    in.pads[menu_seat].buttons = in.pads[menu_seat].pressed = kPadStart;
    battle_run_step(ctx.battle, state, ctx.ui, renderer, packs, nullptr, in);
    in = StepInput{};
    for (int i = 0; i < 60 && w.vs.result == 0; ++i)
      battle_run_step(ctx.battle, state, ctx.ui, renderer, packs, nullptr, in);
  }
  std::string error, printed;
};

TEST_F(VersusRun, NobodyEnteredChangesNothing) {
  state.world.step = 44;
  const auto before = std::make_unique<World>(state.world);
  EXPECT_FALSE(start());
  EXPECT_EQ(error, "vs: nobody entered");
  EXPECT_EQ(printed, "");
  EXPECT_EQ(ctx.battle.versus, 0);
  EXPECT_EQ(state.world.step, 44);
  EXPECT_EQ(std::memcmp(&state.world.rumble, &before->rumble, sizeof before->rumble), 0);
}

TEST_F(VersusRun, StoredAndLobbyMachinesInSeatOrderWithTheirViews) {
  stored(1, 1);
  lobby_machine(3, 0);
  lobby().area = 0;
  const auto rumble = std::make_unique<RumbleContext>(state.world.rumble[0]);
  ASSERT_TRUE(start()) << error;
  const int32_t r = roster_builds();
  EXPECT_EQ(printed, "vs: slot 0 seat 1 build " + std::to_string(r) + "\nvs: slot 1 seat 3 build 0\n");
  World& w = state.world;
  const BattleRun& b = ctx.battle;
  EXPECT_EQ(b.active, 1);
  EXPECT_EQ(b.versus, 1);
  EXPECT_EQ(w.vs.enabled, 1);
  EXPECT_EQ(w.battle_state.seat_entry_point[1], 0);
  EXPECT_EQ(w.battle_state.seat_entry_point[3], 1);
  EXPECT_EQ(w.player_buttons[1].control, 20);
  const PlayerButtons lobby_buttons{0, 0, 0, {5, 4, 1, 3, 7, 6, 0, 2}};
  EXPECT_EQ(std::memcmp(&w.player_buttons[3], &lobby_buttons, sizeof lobby_buttons), 0);
  EXPECT_EQ(w.rumble[0].roster[0].player, 1);
  EXPECT_EQ(w.rumble[0].roster[1].pilot.team, 1);
  EXPECT_EQ(w.rumble[0].roster[2].player, -2);
  // The upper view shows seat 1, the lower seat 3; the renderer has both.
  ASSERT_EQ(b.split_views.count, 2);
  EXPECT_EQ(b.split_views.views[0].seat, 1);
  EXPECT_EQ(b.split_views.views[1].seat, 3);
  EXPECT_EQ(b.hud.view_count, 2);
  EXPECT_EQ(b.hud.viewed_fighter, 0);
  EXPECT_EQ(b.model_builds[0], r);
  EXPECT_EQ(b.model_builds[1], 0);
  EXPECT_NE(b.effects, nullptr);
  EXPECT_EQ(w.stage.table, &b.scenery->stage_props);

  EXPECT_EQ(end(), "vs: result 0, wins 0 0 0 0\n");
  EXPECT_EQ(std::memcmp(&w.rumble[0], rumble.get(), sizeof(RumbleContext)), 0);
  EXPECT_FALSE(w.battle_data);
  EXPECT_EQ(ctx.battle.versus, 0);
}

TEST_F(VersusRun, AnUnreadStoredBuildFallsBackToTheLobbyMachine) {
  stored(0, 1);
  stored(1, 0);  // not read completely
  stored(2, 1);
  lobby_machine(3, 1);
  lobby().save_pick[3] = 7;  // outside the list
  ASSERT_TRUE(start()) << error;
  const int32_t r = roster_builds();
  EXPECT_EQ(printed, "vs: slot 0 seat 0 build " + std::to_string(r) +
                         "\nvs: slot 1 seat 1 build 1\nvs: slot 2 seat 2 build " + std::to_string(r + 1) +
                         "\nvs: slot 3 seat 3 build 1\n");
  EXPECT_EQ(state.world.player_buttons[1].buttons[0], 5);
  EXPECT_EQ(ctx.battle.split_views.count, 4);
}

// A start that fails after the reset (here the stage has no pack) leaves the
// story's RumbleContext as it was once the end has run.
TEST_F(VersusRun, AFailedStartLeavesTheStorysRumbleContextAlone) {
  World& w = state.world;
  lobby_machine(0, 0);
  lobby_machine(1, 0);
  ctx.battle.versus_saved_rumble.entrants = 5;  // what an earlier fight might have left
  lobby().area = 5;
  for (const auto& e : std::filesystem::directory_iterator(data.root))
    if (e.path().filename().string().rfind("stage_5", 0) == 0) std::filesystem::remove_all(e.path());
  packs.drop("stage_5");
  const auto rumble = std::make_unique<RumbleContext>(w.rumble[2]);
  EXPECT_FALSE(start());
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ctx.battle.active, 0);
  EXPECT_EQ(ctx.battle.versus, 1);
  end();
  EXPECT_EQ(std::memcmp(&w.rumble[2], rumble.get(), sizeof(RumbleContext)), 0);
  EXPECT_EQ(ctx.battle.versus, 0);
}

TEST_F(VersusRun, TalliesCarryOverIntoTheNextFight) {
  World& w = state.world;
  lobby_machine(0, 0);
  lobby_machine(2, 1);
  ASSERT_TRUE(start()) << error;
  play_out(0, 2);
  EXPECT_EQ(end(), "vs: result 2, wins 0 0 1 0\n");
  EXPECT_EQ(w.vs.result, 0);
  ASSERT_TRUE(start()) << error;
  EXPECT_EQ(w.vs.wins[2], 1);
  EXPECT_EQ(w.vs.losses[0], 1);
  play_out(0, 2);
  EXPECT_EQ(end(), "vs: result 2, wins 0 0 2 0\n");
}

// SoX's RMS amplitude of one channel (1 left, 2 right) of raw stereo floats.
double channel_rms(const std::string& raw, int channel) {
  const std::string cmd = "sox -t raw -r 48000 -e floating-point -b 32 -c 2 '" + raw + "' -n remix " +
                          std::to_string(channel) + " stat 2>&1";
  for (const std::string& line : fixtures::lines_of(fixtures::command_output(cmd)))
    if (line.rfind("RMS     amplitude:", 0) == 0) return std::atof(line.c_str() + 18);
  return -1;
}

// A versus fight hears every 3D sound from straight ahead: a source far to
// the left sounds alike on both sides (SDL's disk driver output), and after
// the fight it is heard from the left again.
TEST_F(VersusRun, ThreeDimensionalSoundsArePinnedStraightAhead) {
  battle_fixture::write_sound_banks_into(data.root);
  const std::string out = (dir / "out.raw").string();
  SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
  SDL_setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  AudioStartOptions options;
  options.open_device = 1;
  AudioPtr audio = audio_start(data.root, &options);
  ASSERT_TRUE(audio);
  lobby_machine(0, 0);
  lobby_machine(1, 0);
  ctx.front_end.versus = 1;
  ctx.front_end.fight.fight_request = 1;
  testing::internal::CaptureStdout();
  const bool ok = battle_run_start(ctx.battle, state, ctx.front_end, ctx.ui, renderer, packs, audio.get(), error);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ok) << error;
  ASSERT_EQ(ctx.battle.split_views.count, 2);
  EXPECT_EQ(audio->listener.position.z, 0.0f);
  // Plays a far-left player cue and keeps what the device wrote meanwhile.
  int round = 0;
  auto heard = [&] {
    const auto from = std::filesystem::file_size(out) / 8 * 8;
    const Vec3 left{-40.0f, 0.0f, 2.0f};
    EXPECT_GE(audio->play_cue(3, 25, 2, &left), 0);
    for (int i = 0; i < 40; ++i) {
      audio->update();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(out, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string segment = (dir / ("segment" + std::to_string(round++) + ".raw")).string();
    std::ofstream(segment, std::ios::binary) << bytes.substr(0, bytes.size() / 8 * 8);
    return std::make_pair(channel_rms(segment, 1), channel_rms(segment, 2));
  };
  const auto [pinned_left, pinned_right] = heard();
  ASSERT_GT(pinned_left, 0.0);
  EXPECT_NEAR(pinned_left, pinned_right, pinned_left * 0.01);
  testing::internal::CaptureStdout();
  battle_run_end(ctx.battle, state, audio.get());
  testing::internal::GetCapturedStdout();
  const auto [left, right] = heard();
  EXPECT_GT(left, right * 1.5);
  audio.reset();
}

// The variable is read once per process, so each text runs in a process of
// its own (a death test re-run from the start, before any other call).
void knock_out(const char* text, int64_t step) {
  setenv("KESTRELGRIND_VS_KO", text, 1);
  auto w = std::make_unique<World>();
  w->step = step;
  for (Fighter& f : w->fighters) f.combat.durability = 50;
  battle_versus_dev_ko(*w);
  int knocked = -1;
  for (int i = 0; i < kFighterCount; ++i)
    if (w->fighters[i].combat.durability == 0) knocked = i;
  std::_Exit(knocked + 1);
}

TEST(VersusDeathTest, KnockOutHook) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(knock_out("600:1", 600), testing::ExitedWithCode(2), "");
  EXPECT_EXIT(knock_out("600:1", 599), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(knock_out("0:0", 0), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(knock_out("600:6", 600), testing::ExitedWithCode(0), "");  // no slot 6
  EXPECT_EXIT(knock_out("600", 600), testing::ExitedWithCode(0), "");    // a lone number
  EXPECT_EXIT(knock_out("x:1", 600), testing::ExitedWithCode(0), "");    // no step
}

}  // namespace

// Versus fight start and end on the fight-table packs made in memory (two
// presets, stage 0 with two entry points): who enters with which build, the
// borrowed roster, a match played to its tally, and the knock-out hook.
#include "src/battle/versus.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "src/app/state.h"
#include "src/battle/battle.h"
#include "src/frontend/frontend.h"
#include "src/render/render.h"
#include "src/ui/ui_kit.h"
#include "src/tables/roster_tables.h"
#include "src/versus/lobby.h"
#include "src/world/fighter_rules.h"
#include "src/world/scenes/versus_end.h"
#include "src/world/world.h"
#include "src/world/world_step.h"
#include "tests/tables/fight_test_packs.h"

namespace {

constexpr int32_t kRosterBuilds = 2;

struct Versus {
  fight_test::FightPacks packs;
  PackLibrary lib;
  std::unique_ptr<World> w = std::make_unique<World>();
  std::unique_ptr<BattleRun> battle = std::make_unique<BattleRun>();
  RosterTables roster;
  VsLobby lobby;
  std::string error, printed;

  Versus() {
    packs.open(lib);
    roster.loadouts.resize(kRosterBuilds);
  }
  VsSave& stored(int seat, uint8_t loaded) {
    VsSave& s = lobby.saves.emplace_back();
    s.loaded = loaded;
    s.entrant.build.body.id = 1;
    s.entrant.build.leg.id = 0;
    // Back row 0 of the packs is a melee weapon, which no back mount takes.
    s.entrant.build.back_a.id = s.entrant.build.back_b.id = 1;
    for (int k = 0; k < 11; ++k) s.buttons[k] = 20 + k;
    lobby.joined[seat] = 1;
    lobby.build_pick[seat] = -1;
    lobby.save_pick[seat] = static_cast<int32_t>(lobby.saves.size()) - 1;
    return s;
  }
  void lobby_machine(int seat, int32_t build) {
    lobby.joined[seat] = 1;
    lobby.build_pick[seat] = build;
  }
  bool start() {
    testing::internal::CaptureStdout();
    const bool ok = start_versus_fight(*battle, *w, lobby, roster, lib, error);
    printed = testing::internal::GetCapturedStdout();
    return ok;
  }
};

TEST(Versus, NobodyEnteredChangesNothing) {
  Versus v;
  v.w->step = 44;
  v.w->rumble[0].entrants = 3;
  EXPECT_FALSE(v.start());
  EXPECT_EQ(v.error, "vs: nobody entered");
  EXPECT_EQ(v.w->step, 44);
  EXPECT_EQ(v.w->rumble[0].entrants, 3);
  EXPECT_EQ(v.battle->versus, 0);
  EXPECT_EQ(v.printed, "");
}

TEST(Versus, SeatsInOrderWithStoredAndLobbyMachines) {
  Versus v;
  v.lobby_machine(3, 1);
  v.stored(1, 1);
  v.w->step = 9;
  v.w->vs.wins[3] = 2;
  ASSERT_TRUE(v.start()) << v.error;
  EXPECT_EQ(v.printed, "vs: slot 0 seat 1 build 2\nvs: slot 1 seat 3 build 1\n");
  World& w = *v.w;
  EXPECT_EQ(w.step, 0);  // the World was reset first
  EXPECT_EQ(w.vs.wins[3], 2);
  EXPECT_EQ(w.vs.enabled, 1);
  EXPECT_EQ(w.vs.in_play[0] + w.vs.in_play[1] + w.vs.in_play[2], 2);
  EXPECT_EQ(w.battle_phase, 0);
  EXPECT_EQ(w.battle_state.live, 1);
  ASSERT_TRUE(w.battle_data);
  EXPECT_EQ(w.battle_data->entrants().size(), 3u);  // the stored build after the two presets
  EXPECT_EQ(w.battle_state.slots[0].build_id, 2);
  EXPECT_EQ(w.battle_state.slots[0].build.body, 1);
  EXPECT_EQ(w.battle_state.slots[1].build_id, 1);
  EXPECT_EQ(w.battle_state.seat_entry_point[1], 0);
  EXPECT_EQ(w.battle_state.seat_entry_point[3], 1);
  const RumbleContext& r = w.rumble[0];
  EXPECT_EQ(r.entrants, 2);
  EXPECT_EQ(r.roster[0].player, 1);
  EXPECT_EQ(r.roster[1].player, 3);
  EXPECT_EQ(r.roster[1].pilot.team, 1);
  EXPECT_EQ(r.roster[2].player, -2);
  EXPECT_EQ(w.player_buttons[1].control, 20);
  EXPECT_EQ(w.player_buttons[1].buttons[7], 30);
  const PlayerButtons lobby_buttons{0, 0, 0, {5, 4, 1, 3, 7, 6, 0, 2}};
  EXPECT_EQ(std::memcmp(&w.player_buttons[3], &lobby_buttons, sizeof lobby_buttons), 0);
  EXPECT_EQ(w.fighters[0].seat, 1);
  EXPECT_EQ(w.fighters[1].seat, 3);
  EXPECT_EQ(w.fighters[2].active, 0);
  EXPECT_EQ(w.stage.present, 1);
  EXPECT_EQ(w.stage.setup.doors_need_trigger, 1);
}

TEST(Versus, StoredBuildsNumberAfterTheRosterAndAnUnreadOneFallsBack) {
  Versus v;
  v.stored(0, 1);
  v.stored(1, 0);  // not read completely: the seat's own pick with the lobby buttons
  v.lobby.build_pick[1] = 0;
  v.stored(2, 1);
  v.lobby.save_pick[3] = 7;  // outside the list
  v.lobby_machine(3, 1);
  v.lobby.save_pick[3] = 7;
  ASSERT_TRUE(v.start()) << v.error;
  EXPECT_EQ(v.printed,
            "vs: slot 0 seat 0 build 2\nvs: slot 1 seat 1 build 0\nvs: slot 2 seat 2 build 3\n"
            "vs: slot 3 seat 3 build 1\n");
  EXPECT_EQ(v.w->player_buttons[1].buttons[0], 5);
}

// The stage's doors open only when triggered in versus, yet a fighter who
// walked away from the entry points and comes back to one leaves by it.
TEST(Versus, AFighterLeavesByADoor) {
  Versus v;
  v.lobby_machine(0, 0);
  v.lobby_machine(1, 1);
  ASSERT_TRUE(v.start()) << v.error;
  World& w = *v.w;
  ASSERT_EQ(w.stage.setup.doors_need_trigger, 1);
  const EntryPoint& door = w.battle_data->entry_points.at(1);
  Fighter& f = w.fighters[0];
  w.battle_state.slots[0].door_state = 1;
  f.combat.hit_centre = {door.x, door.y + 2 * kFixedOne, door.z};
  fighter_exit_door_step(w, f);
  EXPECT_EQ(w.battle_state.slots[0].door_state, 2);
  EXPECT_EQ(w.battle_state.slots[0].scene, 6);
  EXPECT_EQ(w.battle_state.slots[0].scene_arg, 1);
}

TEST(Versus, AMatchIsTalliedAndTheRosterComesBackWhole) {
  Versus v;
  v.lobby_machine(0, 0);
  v.lobby_machine(2, 1);
  v.w->rumble[0].entrants = 5;
  v.w->rumble[0].roster[3].level = 12;
  const auto before = std::make_unique<RumbleContext>(v.w->rumble[0]);
  ASSERT_TRUE(v.start()) << v.error;
  World& w = *v.w;
  for (int i = 0; i < 2; ++i) {  // armed, so only the knock-out decides
    w.fighters[i].combat.weapons[0].weapon_id = 0;
    w.fighters[i].combat.weapons[0].fitted = 1;
  }
  w.fighters[0].combat.durability = 0;
  StepInput in;
  for (int i = 0; i < 200 && w.vs.state != kVsMenu; ++i) world_step(w, in);
  ASSERT_EQ(w.vs.state, kVsMenu);
  in.pads[2].buttons = in.pads[2].pressed = kPadA;
  world_step(w, in);
  in = StepInput{};
  for (int i = 0; i < 40 && w.vs.state != kVsDone; ++i) world_step(w, in);
  ASSERT_EQ(w.vs.state, kVsDone);
  testing::internal::CaptureStdout();
  versus_result(*v.battle, w);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "vs: result 2, wins 0 0 1 0\n");
  EXPECT_EQ(w.vs.losses[0], 1);
  EXPECT_EQ(std::memcmp(&w.rumble[0], before.get(), sizeof(RumbleContext)), 0);
  EXPECT_FALSE(w.battle_data);
  EXPECT_EQ(w.vs.enabled, 0);
  EXPECT_EQ(w.vs.result, 0);
  EXPECT_EQ(v.battle->versus, 0);
}

TEST(Versus, TheBattleRunStartsStepsAndEndsAVersusFight) {
  fight_test::FightPacks packs;
  PackLibrary lib;
  packs.open(lib);
  auto state = std::make_unique<State>();
  auto fe = std::make_unique<FrontEnd>();
  auto battle = std::make_unique<BattleRun>();
  Ui ui;
  Renderer renderer;
  fe->roster_tables.loadouts.resize(kRosterBuilds);
  fe->versus = 1;
  fe->fight.fight_request = 1;
  fe->lobby.joined[0] = fe->lobby.joined[1] = 1;
  std::string error;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(battle_run_start(*battle, *state, *fe, ui, renderer, lib, nullptr, error)) << error;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "vs: slot 0 seat 0 build 0\nvs: slot 1 seat 1 build 0\n");
  EXPECT_EQ(battle->active, 1);
  EXPECT_EQ(battle->versus, 1);
  World& w = state->world;
  ASSERT_NE(battle->scenery, nullptr);
  ASSERT_EQ(w.stage.table, &battle->scenery->stage_props);
  for (int i = 0; i < 2; ++i) {
    w.fighters[i].combat.weapons[0].weapon_id = 0;
    w.fighters[i].combat.weapons[0].fitted = 1;
  }
  w.fighters[1].combat.durability = 0;
  StepInput in;
  for (int i = 0; i < 200 && w.vs.state != kVsMenu; ++i)
    battle_run_step(*battle, *state, ui, renderer, lib, nullptr, in);
  in.pads[0].buttons = in.pads[0].pressed = kPadStart;
  battle_run_step(*battle, *state, ui, renderer, lib, nullptr, in);
  in = StepInput{};
  for (int i = 0; i < 40 && w.vs.result == 0; ++i) battle_run_step(*battle, *state, ui, renderer, lib, nullptr, in);
  EXPECT_EQ(w.vs.result, 2);
  testing::internal::CaptureStdout();
  battle_run_end(*battle, *state, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "vs: result 2, wins 1 0 0 0\n");
  EXPECT_EQ(battle->versus, 0);
  EXPECT_EQ(w.vs.losses[1], 1);
  EXPECT_FALSE(w.battle_data);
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

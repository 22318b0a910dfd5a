// Battle presentation: the run-time object of one fight and its operations.
// Least form: a story fight (request kind 1 without the versus flag, or a
// restart's kind 0) starts with its line-up, BattleData, stage props, World
// set-up and bark id list, steps the World and ends leaving its result; a
// versus fight (kind 1 with the flag) starts the World's side of the match
// (versus.h) and ends with its result; nothing is shown or heard yet. Demo
// and replay starts fail with a message until the issues that build them
// grow this.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "src/battle/battle_view.h"
#include "src/input/input.h"
#include "src/world/rumble.h"
#include "src/world/step_input.h"

struct State;
struct FrontEnd;
struct StageProps;
struct Ui;
struct Renderer;
struct PackLibrary;
struct Audio;
struct RosterTables;
struct StoryTables;
struct VsLobby;
struct World;

// What the battle run reaches in the game record and the front end it is
// handed. The run takes both whole but includes neither: the front end
// fills the links (frontend_battle_links) and the program's record gives
// its World (state_world, src/app).
struct BattleFrontLinks {
  StoryTables& story_tables;
  RosterTables& roster_tables;
  VsLobby& lobby;
  int32_t current;
  int32_t fight_build;
  int32_t fight_request;
  uint8_t versus;
};
BattleFrontLinks frontend_battle_links(FrontEnd& fe);
World& state_world(State& state);

struct BattleRun {
  uint8_t active = 0;
  uint8_t test_fight = 0;
  uint8_t replaying = 0;
  uint8_t replay_finished = 0;
  int32_t replay_camera_choice = 0;
  int32_t replay_camera = -1;
  RumbleState rumble;
  uint8_t chatter_shown = 1;
  float aim[4][2] = {};
  // The fight's stage record (the World's stage part points into it);
  // replaced by every start.
  std::shared_ptr<const StageProps> stage_props;
  // Versus fights (versus.h).
  uint8_t versus = 0;                 // a versus fight is set up or running
  int32_t versus_rumble_slot = 0;     // the RumbleContext the fight borrowed
  RumbleContext versus_saved_rumble;  // and how it was before
};

bool battle_run_start(BattleRun& battle, State& state, FrontEnd& fe, Ui& ui, Renderer& renderer, PackLibrary& packs,
                      Audio* audio, std::string& error);
void battle_run_end(BattleRun& battle, State& state, Audio* audio);
void battle_run_step(BattleRun& battle, State& state, Ui& ui, Renderer& renderer, PackLibrary& packs, Audio* audio,
                     const StepInput& input);
bool battle_run_draw(BattleRun& battle, State& state, Renderer& renderer, Audio* audio, float alpha,
                     const std::string& capture_path);
void battle_run_draw_hud(BattleRun& battle, State& state, Ui& ui, Renderer& renderer, float alpha);
void battle_fly_camera_input(StepInput& input, const BattleView& view);
void town_battle_pause_check(FrontEnd& fe, Ui& ui, bool press);
void town_battle_world_sounds(FrontEnd& fe, Ui& ui);

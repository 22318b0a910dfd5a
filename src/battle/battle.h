// Battle presentation. Least form: the fight record the run loop and tick use;
// fights cannot start yet, so every start fails with a message.
#pragma once
#include <cstdint>
#include <string>

#include "src/battle/battle_view.h"
#include "src/input/input.h"
#include "src/world/rumble.h"
#include "src/world/stage_props.h"
#include "src/world/step_input.h"

struct State;
struct FrontEnd;
struct Ui;
struct Renderer;
struct PackLibrary;
struct Audio;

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
  // Versus fights (versus.h).
  uint8_t versus = 0;                 // a versus fight is set up or running
  int32_t versus_rumble_slot = 0;     // the RumbleContext the fight borrowed
  RumbleContext versus_saved_rumble;  // and how it was before
  StageProps versus_stage_props;      // the stage part's table, kept for the fight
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

// The game's run function: set-up, the frame loop and the 60 Hz fixed-step tick.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/app/route.h"
#include "src/app/state.h"
#include "src/battle/battle.h"
#include "src/frontend/frontend.h"
#include "src/render/render.h"
#include "src/settings/settings.h"
#include "src/ui/ui_kit.h"
#include "src/world/machine/pad_script.h"

struct SDL_Window;
struct PackLibrary;
struct Audio;
namespace lumek {
class Framework;
}

inline constexpr double kFixedStep = 1.0 / 60.0;
inline constexpr int kMaxStepsPerFrame = 8;

struct RunContext {
  State& state;
  SDL_Window* window;
  Renderer& renderer;
  PackLibrary& packs;
  Audio* audio;
  lumek::Framework& framework;
  GameInput& input;
  InstallSettings& settings;
  Ui ui;
  FrontEnd front_end;
  BattleRun battle;
  std::vector<SpriteQuad> kept_sprites;
  PadScript battle_script;
  RouteRunner route;
  std::string error;
  bool automated = false;
  int32_t fast_steps = 1;
  int32_t between_frames = 1;
  int32_t between_count = 0;
  bool front_end_updated = false;
  int32_t step_parity = 0;
  uint16_t carried_presses = 0;
  double last_time = 0.0;
  int32_t injected_frame = -1;
  bool aim_latch = false;
  bool mouse_captured = false;
  // The four seats' aim still owed, as the HUD's sight shows it this frame.
  float fight_aim[4][2] = {};
  // The clock every reading of the run goes through, so tests can drive it.
  uint64_t (*clock_ns)() = nullptr;

  RunContext(State& s, SDL_Window* w, Renderer& r, PackLibrary& p, Audio* a, lumek::Framework& f, GameInput& i,
             InstallSettings& st);
  // Runs the 60 Hz steps the accumulator owes (at most kMaxStepsPerFrame);
  // returns how many ran.
  int tick_fixed_steps();
};

// Returns 0 to go on, else the run's exit code.
int run_setup(RunContext& ctx);
// Adds the time since the last frame to the accumulator (automated runs add
// whole steps, or set in-between fractions).
void run_advance_time(RunContext& ctx, double now);
// Runs the fixed steps owed, then leaves at most one step owed.
int run_frame_steps(RunContext& ctx);
int run_game(State& state, SDL_Window* window, Renderer& renderer, PackLibrary& packs, Audio* audio,
             lumek::Framework& framework, GameInput& input, InstallSettings& settings);
int32_t clamp_dev_count(const char* value, int32_t high);
std::string route_capture_folder(const std::string& capture);

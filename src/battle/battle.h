// Battle presentation: the run-time object of one fight and its five
// operations. The run loop keeps one BattleRun for the whole run: it starts
// a fight for the front end's request (a story fight, a demo, a versus fight
// or the replay of the last recorded story fight), steps it once a tick,
// draws it once a frame and ends it.
//
// A story fight is recorded (the start snapshot, every step's input and the
// battle hash after it) and fed to the process-wide fight record; a demo
// records nothing, gets no HUD and no battle sound banks, and its end puts
// back what it borrowed of the story. While a fight is set up the renderer's
// upload group is 1, and every way out of a start selects 0 again; the end
// releases group 1 and the fight's packs.
//
// Main thread only; the fight record's lock is the recorder's (fightrec.h).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "src/battle/battle_camera.h"
#include "src/battle/camera_rails.h"
#include "src/battle/battle_sounds.h"
#include "src/battle/battle_view.h"
#include "src/battle/fight_recorder.h"
#include "src/battle/hud.h"
#include "src/battle/scenery.h"
#include "src/battle/versus.h"
#include "src/effects/effects_system.h"
#include "src/input/input.h"
#include "src/world/battle_state.h"
#include "src/world/rumble.h"
#include "src/world/step_input.h"

struct State;
struct FrontEnd;
struct Ui;
struct Renderer;
struct PackLibrary;
struct Audio;
struct RosterTables;
struct StoryTables;
struct VsLobby;
struct World;
namespace lumek {
class Framework;
}

// The front end's fight request kinds.
enum FightRequestKind : int32_t {
  kFightRequestNone = 0,    // also the developer battle loop's restarts
  kFightRequestFight = 1,   // a story fight, or versus with the front end's versus flag
  kFightRequestDemo = 2,    // the attract screen's demo and the result screen's trophy scene
  kFightRequestReplay = 3,  // the last recorded story fight
};

// What the battle run reaches in the game record and the front end it is
// handed. The run takes both whole but includes neither: the front end
// fills its links (frontend_battle_links, src/frontend) and the program's
// record gives its own (state_battle_links, src/app).
struct BattleFrontLinks {
  StoryTables& story_tables;
  RosterTables& roster_tables;
  VsLobby& lobby;
  int32_t current;          // the front end's state
  int32_t fight_build;      // the build choice
  int32_t fight_request;    // FightRequestKind
  int32_t variant;          // the battle phase asked for (the front end's fight selector)
  int32_t demo_tournament;  // -1 none
  uint8_t versus;
  // From the front end's InstallSettings, when it has them.
  bool has_settings;
  uint8_t safe_area;
  lumek::Framework* framework;
};
BattleFrontLinks frontend_battle_links(FrontEnd& fe);

struct BattleStateLinks {
  World& world;
  BattleView& view;
  int32_t hash_every;  // --hash N, 0 off
  bool safe_rect;      // --safe-rect
};
BattleStateLinks state_battle_links(State& state);
World& state_world(State& state);

struct BattleRun {
  uint8_t active = 0;                // a fight runs: set by a successful start, cleared by the end
  std::unique_ptr<Scenery> scenery;  // replaced by every start
  StageSoundRecord stage_sounds;
  EventSoundRecord event_sounds;
  FighterSoundSet fighter_sounds;
  int32_t model_builds[6] = {-1, -1, -1, -1, -1, -1};  // build drawn per fighter slot, -1 none
  EffectsPtr effects;                                  // replaced by every start
  HudState hud;
  CameraRails rails;  // loaded on the first start, kept for the run
  BattleCamera camera;
  Renderer* renderer = nullptr;
  PackLibrary* packs = nullptr;
  FrontEnd* front_end = nullptr;  // the developer battle loop restarts through it
  int32_t loop_count = 0;         // developer battle loop restarts; never reset
  uint8_t demo = 0;               // the fight runs for a demo request
  RumbleContext saved_rumble;     // a demo's borrowed RumbleContext as it was
  int32_t saved_tournament = -1;  // and the story's tournament of that slot
  BattleResult saved_result;      // and the battle result block
  Ui* ui = nullptr;
  // Versus fights (versus.h).
  uint8_t versus = 0;
  SplitViews split_views;
  FightRecorder recorder;
  int32_t replay_camera_request = 0;  // copied in by the run loop every tick
  RumbleContext versus_saved_rumble;  // the RumbleContext the versus fight borrowed
  int32_t versus_rumble_slot = 0;
  uint8_t versus_borrowed = 0;  // versus_saved_rumble holds a borrowed context to give back
  RumbleState rumble;
};

// Starts the fight the front end requested. Grants the hang watchdog 60 s
// and logs "load: battle in %.1f ms" whatever the way out. False with the
// reason in `error`; `active` stays clear then and the upload group is 0.
bool battle_run_start(BattleRun& battle, State& state, FrontEnd& fe, Ui& ui, Renderer& renderer, PackLibrary& packs,
                      Audio* audio, std::string& error);
// Ends the fight (safe when nothing runs): stops its sounds, puts back what
// a demo, versus fight or replay borrowed, releases upload group 1 and the
// fight's packs and resets the World's fighters.
void battle_run_end(BattleRun& battle, State& state, Audio* audio);
// One fight step from the tick's input (or the recorded one while
// replaying); call only while `active`.
void battle_run_step(BattleRun& battle, State& state, Ui& ui, Renderer& renderer, PackLibrary& packs, Audio* audio,
                     const StepInput& input);
// Builds and submits the 3D frame `alpha` (0..1) of the way from the
// previous step to the current one; false with the renderer's message.
bool battle_run_draw(BattleRun& battle, State& state, Renderer& renderer, Audio* audio, float alpha,
                     const std::string& capture_path);
// Adds the frame's HUD sprites to the Ui's draw list (before battle_run_draw).
void battle_run_draw_hud(BattleRun& battle, State& state, Ui& ui, Renderer& renderer, float alpha);

// The step input's header from the battle view's fly keys and look totals,
// which are then zeroed; the aim values 0, no scene text done, no script
// flags. The pads are the caller's.
void battle_fly_camera_input(StepInput& input, BattleView& view);
// A look total as the step input carries it: nearest(-2^20 x look),
// halves away from zero, saturated to 32 bits, NaN 0.
int32_t battle_look_steps(float look);

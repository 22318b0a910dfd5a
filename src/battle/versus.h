// Versus fights: the local players who joined the versus lobby fight one
// another, every seat's machine in a fighter slot of its own. The World
// decides the match and tallies it (src/world/scenes/versus_end.h); this
// module sets the fight up from the lobby and finishes it.
//
// Least form: the World's side of the start and the end, and the stage
// props of its scenery. The effects, the split-screen views, the cameras,
// the HUD and the sounds of a versus fight are not set up yet (the split
// draws and the sound pose below are their least forms); the battle
// presentation grows them here.
#pragma once
#include <cstdint>
#include <string>

struct BattleRun;
struct PackLibrary;
struct RosterTables;
struct Renderer;
struct State;
struct Ui;
struct VsLobby;
struct World;

// One split-screen view: the lobby seat it shows, where its HUD is laid out
// and where its scene is drawn (640 x 480 units).
struct SplitView {
  int32_t seat = 0;
  float hud_rect[4] = {32, 16, 576, 448};
  float scene_rect[4] = {0, 0, 640, 480};
};

// The split-screen views of a versus fight.
struct SplitViews {
  int32_t layout = 1;  // the views the layout was made for (the HUD's view count)
  int32_t count = 0;   // 0: one full-screen view
  SplitView views[4];
};

// Sets the World up for a versus fight of the lobby's joined seats, in seat
// order: a seat with a stored build that was read completely brings that
// build (numbered after the roster's builds), any other seat its build pick.
// The World is reset, the fight's BattleData loaded for the lobby's stage,
// the battle state reset, one RumbleContext borrowed for the entrants (kept
// in the BattleRun to put back) and every entrant placed; prints
// "vs: slot %d seat %d build %d" per entrant. False with the reason
// ("vs: nobody entered", the loader's text or "no entry points").
bool start_versus_fight(BattleRun& battle, World& w, const VsLobby& lobby, const RosterTables& roster,
                        PackLibrary& packs, std::string& error);
// Ends the versus part of a fight: prints "vs: result %d, wins %d %d %d %d",
// gives the borrowed RumbleContext back and resets the World (the tallies
// stay).
void versus_result(BattleRun& battle, World& w);
// The listener reference of a versus fight (three floats).
void versus_sound_pose(const BattleRun& battle, const World& w, float out[3]);
// A versus fight's split-screen frame and HUD.
bool battle_draw_split(BattleRun& battle, State& state, Renderer& renderer, float alpha, const std::string& capture);
void hud_draw_split(BattleRun& battle, State& state, Ui& ui, Renderer& renderer, float alpha);
// The developer knock-out: KESTRELGRIND_VS_KO="step:slot" (read once) empties
// that fighter's durability when the World's step counter is the step.
void battle_versus_dev_ko(World& w);

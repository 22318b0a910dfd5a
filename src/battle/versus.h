// Versus fights: the local players who joined the versus lobby fight one
// another on one screen, every seat's machine in a fighter slot of its own
// and on a side of its own. The World decides the match and tallies it
// (src/world/scenes/versus_end.h); this module sets the fight up from the
// lobby (machines, stage, effects, cameras, split views, sounds, HUD),
// draws it one view per seat, and finishes it.
//
// A versus fight borrows one of the World's RumbleContexts for its
// entrants and gives it back whole at the end. It leaves the fight
// recorder alone. Every 3D sound is pinned straight ahead of the listener
// (whose view would it follow otherwise?), and banks 1 and 2 are muted
// while bank 3, the players' own, stays audible.
#pragma once
#include <cstdint>
#include <string>

#include "src/battle/split_views.h"
#include "src/render/mat4.h"

struct Audio;
struct BattleRun;
struct FrontEnd;
struct PackLibrary;
struct Renderer;
struct State;
struct Ui;
struct World;

// Where a versus fight hears from: every 3D sound is pinned at `point`,
// straight ahead of a listener at the origin facing `forward`.
struct VersusSoundPose {
  Vec3 point;
  Vec3 forward;
  Vec3 up;
};
const VersusSoundPose& battle_versus_sound_pose();

// Sets up a versus fight of the lobby's joined seats, in seat order: a seat
// whose stored build was read completely brings that build (numbered after
// the roster's builds, in seat order), any other seat its lobby machine with
// the default buttons. Prints "vs: slot %d seat %d build %d" per entrant.
// `audio` may be null (nothing audible then). False with the reason
// ("vs: nobody entered" with nothing changed, the loaders' text, or "no
// entry points"); a start that fails after the World was reset leaves
// `versus` set for battle_run_end to finish, with upload group 0 selected.
bool start_versus_fight(BattleRun& battle, State& state, FrontEnd& fe, Ui& ui, Renderer& renderer, PackLibrary& packs,
                        Audio* audio, std::string& error);
// Ends the versus part of a fight: banks 1 and 2 heard again, sounds placed
// again and stopped, one full-screen view, "vs: result %d, wins %d %d %d %d"
// printed, the borrowed RumbleContext given back (only when it was borrowed)
// and the World reset (the tallies stay).
void versus_result(BattleRun& battle, State& state, Audio* audio);
// A versus fight's frame: one scene view per split view, each from its
// seat's camera; returns draw_scene's result.
bool battle_draw_split(BattleRun& battle, State& state, Renderer& renderer, float alpha, const std::string& capture);
// The HUD of every split view.
void hud_draw_split(BattleRun& battle, State& state, Ui& ui, Renderer& renderer, float alpha);
// The developer knock-out: KESTRELGRIND_VS_KO="step:slot" (read once) empties
// that fighter's durability when the World's step counter is the step.
void battle_versus_dev_ko(World& w);

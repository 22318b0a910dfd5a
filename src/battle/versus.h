// Versus fights: the local players who joined the versus lobby fight one
// another, every seat's machine in a fighter slot of its own. The World
// decides the match and tallies it (src/world/scenes/versus_end.h); this
// module sets the fight up from the lobby and finishes it.
//
// Least form: the World's side of the start and the end. The scenery, the
// effects, the split-screen views, the cameras, the HUD and the sounds of a
// versus fight are not set up yet; the battle presentation grows them here.
#pragma once
#include <string>

struct BattleRun;
struct PackLibrary;
struct RosterTables;
struct VsLobby;
struct World;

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
// The developer knock-out: KESTRELGRIND_VS_KO="step:slot" (read once) empties
// that fighter's durability when the World's step counter is the step.
void battle_versus_dev_ko(World& w);

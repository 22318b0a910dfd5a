// Story fight set-up and entrant placement: the fight parts of the World
// reset, every entrant of the current tournament roster placed in its
// fighter slot, and the stage set up. The battle state's replacements and
// the viewer fight place entrants through the same world_place_entrant.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "src/world/battle_lineup.h"
#include "src/world/fixed_math.h"

struct RosterTables;
struct StageProps;
struct World;

// The presentation's build loader: prepares what it shows of a build in a
// fighter slot; false with a message refuses the fight. May be empty.
using BuildLoader = std::function<bool(int slot, int32_t build_id, std::string& error)>;

// Resets the fight parts and places the roster; false only when `load_build`
// refuses a build (never asked for slot 0), with its message. Reads
// KESTRELGRIND_DEV_DURABILITY (fighter 0's durability, at least 1).
bool world_setup_story_fight(World& w, const FightSetupRequest& r, const RosterTables& roster,
                             const StageProps* stage_tables, const BuildLoader& load_build, std::string& error);
// Puts rumble entrant a of the current roster into fighter slot a, with its
// entry walk when it starts at an entry point.
void world_place_entrant(World& w, int a);
// Slot a's build from rumble entrant a's loadout (and its opponent's build id).
void world_slot_take_build(World& w, int a);
// The start point of entrant a: the entry point index taken, or -1.
int32_t world_choose_entry_point(World& w, int a, FixedVec3& pos, Angle& heading);
// Keeps the player's camera choice at the end of an ordinary story fight.
void world_keep_player_view_setting(World& w);
// KESTRELGRIND_DEV_DURABILITY's text as a durability: decimal, saturated at
// 32 bits, at least 1 (1 for a text that is no number).
int32_t world_dev_durability(const char* text);

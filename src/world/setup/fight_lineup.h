// Fight line-up: which builds a story or test fight may use, taken from the
// current tournament's roster, its ticket queues and its candidates, and the
// widening of a roster entrant's loadout into a fight build.
#pragma once
#include <cstdint>

#include "src/world/battle_lineup.h"

struct RosterEntry;
struct RosterTables;
struct StoryTables;
struct World;

// Builds the line-up of the current RumbleContext (a test fight first
// re-enters its tournament and refills all six places). Never fails.
BattleLineup& world_build_lineup(BattleLineup& out, World& w, const FightSetupRequest& r, const RosterTables& roster,
                                 const StoryTables& story);
EntrantBuild& world_entrant_from_rumble(EntrantBuild& out, const RosterEntry& e);
// Draws roster places first..5 of context `slot`; an undrawn place becomes empty.
void world_fill_rumble_roster(World& w, const RosterTables& roster, int slot, int first);
// The build id of an entrant: a seated one's rental or own build (n), a
// computer one's opponent loadout, else 0.
int32_t world_entrant_build_id(const World& w, const RosterEntry& e, const FightSetupRequest& r,
                               const RosterTables& roster);

// The fight result the story reads, and the queries the slot endings, the
// set-up and the scenes share about special venues and blocking scenes.
#pragma once
#include <cstdint>

struct EndingShot;
struct Fighter;
struct RosterEntry;
struct World;

// Whether today's tournament at the selected area runs under rule 22 or 23
// (the special venue); false without story tables, for areas outside -1..5
// and for a schedule entry outside the 56 tournaments.
bool world_day_rule_special(const World& w);
// A role-2 entrant fights in a special venue: from queue 1 always, else on
// a special-venue day.
bool world_fighter_special_venue(const World& w, const RosterEntry& e);
// Some active fighter other than `except` (-1 none) is in a scene that holds
// the fight: a seated one in any scene, a role-2 computer one in any but the
// door exit. Never in the refill phase.
bool world_scene_blocks(const World& w, int except);
// The ending shot of the first active seated fighter in scenes 8..18 while
// the ending table is loaded, in battle phases 3 and 6; null otherwise.
const EndingShot* world_ending_scene(const World& w);

// Fills the battle state's result from fighter f: kills, steps, money, the
// prize and the repair costs. Only in a live story fight (phase 0) with the
// roster tables linked.
void world_fight_result(World& w, const Fighter& f);

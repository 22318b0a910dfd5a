// Story progress and tournament line-ups. Least form: a new game, the day's
// line-up and the developer entry over the least tables, which hold no
// tournament schedule and no loadouts yet.
#pragma once
#include <cstdint>

#include "src/tables/tables.h"

struct World;
struct StoryProgress;

// A fresh game: day 0 with 20,000 money.
void story_begin_new_game(StoryProgress& story, StoryTables& tables, int variant);
// Today's line-up for slots 0 to 2. A slot without a tournament that day
// gets -1 and keeps its context; with no schedule loaded that is every slot.
void story_build_lineup(World& world, StoryTables& tables, RosterTables& roster, int32_t day);
// With KESTRELGRIND_DEV_ENTRY naming a loadout, the player's roster entry of
// the current context becomes a fresh player entry and the fight result is
// cleared. The loadout's build comes with the roster tables.
void story_dev_entry(World& world, RosterTables& roster);

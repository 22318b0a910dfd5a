// Weapon slots: firing, reloading and the weapon blocks of one slot.
// Least form: the step calls fighter_weapon_step at its place in the order
// and the machine set-up calls the slot reset and set-up; the reset clears
// the five slots, the set-up fills nothing yet, and the issue that builds the
// weapon rules grows all three here.
#pragma once
#include <cstdint>

#include "src/world/battle_lineup.h"

struct BattleData;
struct Fighter;
struct World;

void fighter_weapon_step(World& w, Fighter& f, int k);
// The five slots back to empty (slot k mounted at k, slot 4 at 0).
void fighter_weapon_slots_reset(Fighter& f);
// Slots 4, 0, 1, 2, 3 from the build's weapons and tunes, and the lock caps.
void fighter_weapon_slots_setup(Fighter& f, const BattleData& data, const EntrantBuild& build);

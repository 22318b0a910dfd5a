#include "src/world/machine/weapon_slots.h"

#include "src/world/fighter.h"

void fighter_weapon_step(World&, Fighter&, int) {}

void fighter_weapon_slots_reset(Fighter& f) {
  for (int k = 0; k < 5; ++k) {
    f.combat.weapons[k] = WeaponSlot{};
    f.combat.weapons[k].slot = k < 4 ? k : 0;
  }
}

void fighter_weapon_slots_setup(Fighter&, const BattleData&, const EntrantBuild&) {}

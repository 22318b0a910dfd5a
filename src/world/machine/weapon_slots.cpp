#include "src/world/machine/weapon_slots.h"

void fighter_weapon_step(World&, Fighter&, int) {}

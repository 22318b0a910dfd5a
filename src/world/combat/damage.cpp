#include "src/world/combat/damage.h"

void fighter_damage_step(World&, Fighter&) {}

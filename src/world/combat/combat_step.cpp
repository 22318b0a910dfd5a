#include "src/world/combat/combat_step.h"

void world_combat_step(World&) {}

#include "src/world/setup/battle_state_step.h"

void world_battle_state_step(World&) {}

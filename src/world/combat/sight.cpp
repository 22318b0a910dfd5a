#include "src/world/combat/sight.h"

void world_update_sight(World&) {}

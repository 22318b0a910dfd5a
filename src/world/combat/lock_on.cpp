#include "src/world/combat/lock_on.h"

void fighter_lock_on_step(World&, Fighter&) {}

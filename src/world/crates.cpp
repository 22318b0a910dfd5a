/*
 * Holds three per-fighter step rules whose empty bodies change nothing.
 */
#include "src/world/crates.h"

void fighter_apply_crates(World&, Fighter&) {}
void fighter_lock_warning_step(World&, Fighter&) {}
void fighter_exit_door_step(World&, Fighter&) {}

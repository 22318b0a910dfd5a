// Lock warnings, exit doors and crates: the per-fighter rules after the
// motion step.
// Least form: the step calls it at its place in the order; it does
// nothing yet and the issue that builds the rule grows it here.
#pragma once
#include <cstdint>

struct Fighter;
struct World;

void fighter_apply_crates(World& w, Fighter& f);
void fighter_lock_warning_step(World& w, Fighter& f);
void fighter_exit_door_step(World& w, Fighter& f);

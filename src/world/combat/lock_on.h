// Lock-on: the lock slots of one fighter.
// Least form: the step calls it at its place in the order; it does
// nothing yet and the issue that builds the rule grows it here.
#pragma once
#include <cstdint>

struct Fighter;
struct World;

void fighter_lock_on_step(World& w, Fighter& f);

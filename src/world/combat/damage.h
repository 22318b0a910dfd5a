// Damage and part state: durability, destruction and part breaks.
// Least form: the step calls it at its place in the order; it runs the
// camouflage device at its start and its cues at its end, and the issue that
// builds the damage rules grows the rest here.
#pragma once
#include <cstdint>

struct Fighter;
struct World;

void fighter_damage_step(World& w, Fighter& f);

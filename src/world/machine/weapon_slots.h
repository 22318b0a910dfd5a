// Weapon slots: firing, reloading and the weapon blocks of one slot.
// Least form: the step calls it at its place in the order; it does
// nothing yet and the issue that builds the rule grows it here.
#pragma once
#include <cstdint>

struct Fighter;
struct World;

void fighter_weapon_step(World& w, Fighter& f, int k);

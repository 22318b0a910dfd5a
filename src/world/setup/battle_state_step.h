// Battle state and phases: the fight-wide phase rules of each step.
// Least form: the step calls it at its place in the order; it does
// nothing yet and the issue that builds the rule grows it here.
#pragma once
#include <cstdint>

struct World;

void world_battle_state_step(World& w);

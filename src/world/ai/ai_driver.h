// AI state and driver: the think before and the bookkeeping after a
// computer fighter's motion.
// Least form: the step calls it at its place in the order; it does
// nothing yet and the issue that builds the rule grows it here.
#pragma once
#include <cstdint>

struct World;

void sim_ai_think(World& w, int i);
void sim_ai_after_step(World& w, int i);

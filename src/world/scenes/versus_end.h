// Versus match end: the decision, the end menu and the tally.
// Least form: the step calls it at its place in the order; it does
// nothing yet and the issue that builds the rule grows it here.
#pragma once
#include <cstdint>

#include "src/world/step_input.h"

struct World;

void world_vs_match_step(World& w, const StepInput& in);

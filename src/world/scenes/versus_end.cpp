#include "src/world/scenes/versus_end.h"

void world_vs_match_step(World&, const StepInput&) {}

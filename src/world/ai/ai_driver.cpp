#include "src/world/ai/ai_driver.h"

void sim_ai_think(World&, int) {}
void sim_ai_after_step(World&, int) {}
void sim_ai_reset(World&, int, int32_t, int32_t) {}

#include "src/world/ai/ai_targeting.h"

void sim_ai_select_target(AiContext&) {}
void sim_ai_evade(AiContext&) {}

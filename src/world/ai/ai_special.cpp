#include "src/world/ai/ai_special.h"

void sim_ai_setup_entrant(AiContext&) {}
void sim_ai_pick_special(AiContext&) {}

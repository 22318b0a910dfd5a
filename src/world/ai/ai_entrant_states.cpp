#include "src/world/ai/ai_entrant_states.h"

void sim_ai_setup_entrant(AiContext&) {}
void sim_ai_pick_special(AiContext&) {}

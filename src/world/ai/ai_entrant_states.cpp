#include "src/world/ai/ai_entrant_states.h"

void sim_ai_setup_entrant(AiContext&) {}
void sim_ai_pick_special(AiContext&) {}
bool sim_ai_rk_states(AiContext&) { return false; }
bool sim_ai_ram_crate_step(AiContext&) { return false; }

#include "src/world/ai/ai_states.h"

void sim_ai_run_states(AiContext&) {}

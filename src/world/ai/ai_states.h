// The AI's main state machine: the entry and update steps of the seven
// states, dispatched on every even-step think. An entry step that continues
// runs its update step (or an entrant step) in the same think.
#pragma once
#include <cstdint>

struct AiContext;

void sim_ai_run_states(AiContext& c);

// Pieces the state steps and the entrant's own steps share.
// sim_ai_route_step followed by sim_ai_follow_route.
void sim_ai_walk_route(AiContext& c, uint32_t mode, uint32_t avoid);
// Holds jump (6) while blocked or in motion state 4, else lets the press go.
void sim_ai_jump_when_stuck(AiContext& c);

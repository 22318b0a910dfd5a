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
// A fresh route with the slot's route timer, looking ahead (0x4000).
void sim_ai_restart_route(AiContext& c);
// Holds jump (6) while blocked or in motion state 4, else lets the press go.
void sim_ai_jump_when_stuck(AiContext& c);
// Dodges left (0x20) on an odd think count, right (0x10) on an even one.
void sim_ai_dodge_by_count(AiContext& c);

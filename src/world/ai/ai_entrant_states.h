// The AI states an entrant takes on its own: ram and crate runs and the rk
// family. They move `step` without changing `state`; the set-up at reset
// gives each entrant kind its firing and strafing values.
#pragma once

struct AiContext;

void sim_ai_setup_entrant(AiContext& c);
// Decides a ram, a crate run or (through sim_ai_rk_entry) the rk family;
// runs after the state machine on every think but wander_upd's.
void sim_ai_pick_special(AiContext& c);
// Counts the player's unhurt thinks and re-enters the rk family when its
// timer has run out (entrant kinds 0, 1, 10 and 19 only).
void sim_ai_rk_entry(AiContext& c);
// Runs a step of the rk family (21..30); false for any other step.
bool sim_ai_rk_states(AiContext& c);
// Runs a ram or crate step (16..20); true when the machine goes on in the
// same think.
bool sim_ai_ram_crate_step(AiContext& c);

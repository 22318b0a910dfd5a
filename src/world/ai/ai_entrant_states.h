// The AI states an entrant takes on its own: ram and crate runs and the rk family.
// Least form: the entrant set-up, the special pick and the entrant steps do
// nothing yet; the issue that builds them grows them here.
#pragma once

struct AiContext;

void sim_ai_setup_entrant(AiContext& c);
void sim_ai_pick_special(AiContext& c);
// Runs a step of the rk family (21..30); false for any other step.
bool sim_ai_rk_states(AiContext& c);
// Runs a ram or crate step (16..20); true when the machine goes on in the
// same think.
bool sim_ai_ram_crate_step(AiContext& c);

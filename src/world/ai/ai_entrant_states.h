// The AI states an entrant takes on its own: ram and crate runs and the rk family.
// Least form: the entrant set-up and the special pick do nothing yet; the
// issue that builds them grows them here.
#pragma once

struct AiContext;

void sim_ai_setup_entrant(AiContext& c);
void sim_ai_pick_special(AiContext& c);

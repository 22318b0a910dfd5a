// The AI's target choice and evasion, from the sight, lock and threat
// records the World already holds for the fighter.
// Least form: both do nothing yet (the target stays as it is); they wait on
// the sight and lock rules, and the issue that builds them grows them here.
#pragma once

struct AiContext;

void sim_ai_select_target(AiContext& c);
void sim_ai_evade(AiContext& c);

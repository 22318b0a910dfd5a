// The AI's main state machine: the entry and update steps of the seven
// states, dispatched on every even-step think.
// Least form: the dispatch does nothing yet, so a computer fighter keeps the
// route state its reset entered; the issue that builds the states grows it
// here.
#pragma once

struct AiContext;

void sim_ai_run_states(AiContext& c);

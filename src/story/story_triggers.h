// Event triggers and the next state: whenever the front end leaves a state
// it asks here where to go. A trigger row that belongs to the transition and
// holds plays its talk state instead, and the transition is remembered in
// the story's talk_src/talk_dst, so that when the talk ends the same
// transition is looked at again; when no row is left the remembered
// destination follows and the memory is cleared (a talk left with no chain
// remembered goes to the destination it was left for). Each row plays once;
// repeatable rows (repeat 255) become ready again when a chain ends.
#pragma once
#include <cstdint>

#include "src/story/story.h"

// The first row (0..109) that fires for leaving `source` for `destination`,
// its state in `next`; 110 and the destination when none does.
int32_t story_evaluate_triggers(const StoryProgress& story, const StoryTables& tables, uint32_t source,
                                uint32_t destination, int32_t& next);
// The state to enter after leaving `left` for `destination`; updates the
// rows' done bits and the chain memory.
int32_t story_next_state(StoryProgress& story, const StoryTables& tables, int32_t left, int32_t destination);
// The state has a trigger row and the row is enabled: a talk state that runs a script.
bool story_trigger_enabled(const StoryTables& tables, int32_t state);
// The current slot's ranker win differs from the one taken at entry.
bool story_ranker_changed(const StoryProgress& story, const StoryTables& tables);

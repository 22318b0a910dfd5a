// The application state tables as table files: the per-state properties and
// the event triggers, each state number written with its name, and a check
// that the predicate names group the trigger conditions as the executable's
// own functions do; then the movie files, the ending subtitles, the help
// menu's items and the impact effects.
#pragma once

#include <cstdint>
#include <string>

#include "tools/extract/tables/table_writer.h"

// states, event_triggers, movies, ending_subtitles (up to the start of
// 0xFFFF, at most 64 rows), wren_talk, impact_fx; stops at the first file
// that can't be written.
bool cook_table_write_states(TableWriter& writer);

// "adjust" ... "test_drive" for 0..47, "talk_30" ... "talk_9d" for 48..157,
// "quillmere_logo", "none" for 159, "unknown" for any other number.
std::string cook_table_state_name(int32_t state);
// The trigger condition of a predicate slot; 75 is "none", unnamed slots
// "always".
std::string cook_table_predicate_name(uint32_t slot);
// Prints "tables: predicate names %d and %d don't match the code" for each
// pair of slots whose names are equal while their functions differ, or the
// reverse. Only warns.
void cook_table_check_predicates(const XbeImage& xbe);

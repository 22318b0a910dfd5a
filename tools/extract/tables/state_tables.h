// The state and event tables as table files.
// Least form: not built yet, so no import passes without these files.
#pragma once

#include "tools/extract/tables/table_writer.h"

// states, event_triggers, movies, ending_subtitles, wren_talk and impact_fx.
bool cook_table_write_states(TableWriter& writer);

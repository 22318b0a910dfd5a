// The roster tables as table files: builds (vantoors), opponents, pilots,
// identity kinds, identities, teams and reaction profiles, in that order.
// The game's roster loader reads them by these row heads and keys.
#pragma once

#include <cstdint>
#include <string>

#include "tools/extract/tables/table_writer.h"

// The seven files; false at the first that can't be written, the files
// after it not written.
bool cook_table_write_rosters(TableWriter& writer);
// "(name row tune)".
std::string cook_table_part_slot_text(const std::string& name, int32_t row, int32_t tune);
// "<identity's name> / <machine identity's name>" of pilot row `pilot`; ""
// when both are empty or the row is past the table.
std::string cook_table_pilot_names_note(TableWriter& writer, int32_t pilot);

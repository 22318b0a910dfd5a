// The AI tables as one table file.
// Least form: not built yet, so no import passes without these files.
#pragma once

#include "tools/extract/tables/table_writer.h"

// ai, its rows in several groups.
bool cook_table_write_ai(TableWriter& writer);

// The AI tuning tables as one table file, tables/ai.sexp: one form per row
// of each console table, the table's name as the form's head, in the order
// the tables lie in the executable.
#pragma once

#include <cstdint>

#include "tools/extract/tables/table_writer.h"

// Writes tables/ai.sexp (382 rows); false when it can't be written.
bool cook_table_write_ai(TableWriter& writer);

// One row per grid row r < rows: head, (id r) and (key b0 b1 ...) of the
// columns' unsigned bytes from start + columns * r.
void cook_table_write_byte_rows(TableFile& file, const XbeImage& xbe, const char* head, uint32_t start, int32_t rows,
                                int32_t columns, const char* key);

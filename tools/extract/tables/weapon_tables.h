// One of the console game's two weapon tables (arm and back, the same
// 200-byte record) as a table file of 37 fields a row.
#pragma once

#include <cstdint>

#include "tools/extract/tables/table_writer.h"

inline constexpr uint32_t WEAPON_RECORD_SIZE = 200;

// Writes tables/<name>.sexp from rows records at address; the result of the
// file's write.
bool cook_weapon_columns(TableWriter& writer, const char* name, const char* decomp, uint32_t address, uint32_t rows);

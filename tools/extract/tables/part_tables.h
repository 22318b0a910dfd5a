// The parts catalogue as table files: bodies, legs, chips, the two weapon
// tables (weapon_tables.h), options, colours and stickers, in that order,
// read from the console executable's back-to-back part tables. Values are
// written in the console tables' own units; the comment lines name them.
#pragma once

#include <cstdint>

#include "tools/extract/tables/table_writer.h"

// The comment lines several part tables share, the weapons' among them.
extern const char* const PART_CURVE_LINE;
extern const char* const PART_UNITS_LINE;

// Class notes, indexed by the value taken as unsigned; others are "unknown".
inline constexpr int32_t BODY_CLASS_COUNT = 8;
inline constexpr int32_t LEG_CLASS_COUNT = 21;
const char* cook_table_body_class_note(int64_t value);
const char* cook_table_leg_class_note(int64_t value);

// The eight part files; false at the first that can't be written, the files
// after it not written.
bool cook_table_write_parts(TableWriter& writer);
// One colour or sticker table of rows (id name selector price).
bool cook_table_write_paint(TableWriter& writer, const char* name, const char* head, const char* decomp,
                            uint32_t address, uint32_t rows);

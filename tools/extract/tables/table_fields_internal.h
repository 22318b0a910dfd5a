// Field lists of the fixed-layout part records, shared by the part and
// weapon tables: each field a key, an offset in the record and a kind.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/extract/tables/table_writer.h"

enum class FieldKind : uint8_t {
  id,    // the row index
  name,  // u32 address of a Shift-JIS string
  s8,
  u8,
  s16,
  u16,
  s32,
  f32,
  float_curve,  // 14-byte curve in a 16-byte slot
  int_curve,    // the same with integers
  short_curve,  // 8-byte curve
  body_class_s8,
  body_class_s32,
  leg_class_s32,
  behavior_u8,  // weapon controller
  delivery_u8,  // weapon shot update
};

struct FieldSpec {
  const char* key;
  uint32_t offset;
  FieldKind kind;
};

// The row of the record at address: one field text per spec, in order.
void cook_table_record_fields(TableWriter& writer, const FieldSpec* specs, size_t count, uint32_t row, uint32_t address,
                              std::vector<std::string>& fields);
// A whole table of such records.
struct RecordTable {
  const char* name;
  const char* head;
  const char* decomp;
  uint32_t address;
  uint32_t stride;
  uint32_t rows;
};
bool cook_table_write_records(TableWriter& writer, const RecordTable& table, const FieldSpec* specs, size_t count,
                              std::vector<std::string> comments);

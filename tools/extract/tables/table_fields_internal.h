// Field lists of the fixed-layout part records, shared by the part and
// weapon tables: each field a key, an offset in the record and a kind.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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
  behavior_u8,    // weapon controller
  delivery_u8,    // weapon shot update
  slot,           // a build's part: s16 row, s8 tune at +2
  build_weapons,  // a build's four weapon slots, 4 bytes apart
  build_options,  // a build's ten s16 option rows
};

// Appending forms of the field texts, for writers that refill one row's
// field strings in place row after row instead of making new ones.
inline void table_append_int(std::string& out, int64_t v) {
  char digits[24];
  out.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, v).ptr - digits));
}
// out = "(key value)".
inline void table_set_field(std::string& out, std::string_view key, std::string_view value) {
  out.clear();
  out += '(';
  out += key;
  out += ' ';
  out += value;
  out += ')';
}
// out = "(key v)", or "(key v note)" with a note.
inline void table_set_int(std::string& out, std::string_view key, int64_t v, const char* note = nullptr) {
  out.clear();
  out += '(';
  out += key;
  out += ' ';
  table_append_int(out, v);
  if (note != nullptr) {
    out += ' ';
    out += note;
  }
  out += ')';
}
// out = "(key row tune)", a build's part slot.
inline void table_set_slot(std::string& out, std::string_view key, int64_t row, int64_t tune) {
  table_set_int(out, key, row);
  out.back() = ' ';
  table_append_int(out, tune);
  out += ')';
}

// A file to fill: its header values and comment lines, no rows yet.
inline TableFile cook_table_new_file(const char* name, const char* decomp, uint32_t address, int32_t rows,
                                     std::vector<std::string> comments) {
  TableFile f;
  f.name = name;
  f.decomp = decomp;
  f.xbe_address = address;
  f.row_count = rows;
  f.comments = std::move(comments);
  f.lines.reserve(static_cast<size_t>(rows));
  return f;
}

struct FieldSpec {
  const char* key;
  uint32_t offset;
  FieldKind kind;
};

// The row of the record at address: one field text per field description, in order, the
// strings of fields refilled.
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
// The comment behind row `row` of the record at address; "" for none.
using RowComment = std::string (*)(TableWriter& writer, uint32_t row, uint32_t address);
// The file of such records, its rows made but not written.
TableFile cook_table_record_file(TableWriter& writer, const RecordTable& table, const FieldSpec* specs, size_t count,
                                 std::vector<std::string> comments, RowComment comment = nullptr);
bool cook_table_write_records(TableWriter& writer, const RecordTable& table, const FieldSpec* specs, size_t count,
                              std::vector<std::string> comments, RowComment comment = nullptr);

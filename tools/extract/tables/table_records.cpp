/*
 * Turns a table of fixed-layout records into a text file, driven by a list of field specs that
 * give each field's key, offset and kind. cook_table_write_records makes the header, has
 * cook_table_append_records add one line per record, and passes the finished text on to be
 * written. For each record the fields are read from its stored bytes when those reach far enough,
 * otherwise through the executable. field_width decides which way is taken, so it must agree with
 * what append_field reads.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "tools/extract/tables/part_tables.h"
#include "tools/extract/tables/table_fields_internal.h"

namespace {

// The value comes from an unsigned byte, so the first test covers just 0 to 4. Anything above 6 is
// "unknown", so a note is always written.
const char* behavior_note(int64_t v) { return v <= 4 ? "fire" : v == 5 ? "laser" : v == 6 ? "melee" : "unknown"; }
const char* delivery_note(int64_t v) {
  return v == 0 ? "straight" : v == 1 ? "rotating" : v == 2 ? "guided" : "unknown";
}

// Used for both the width and the loop that reads the options, which keeps the two in step.
constexpr uint32_t kBuildOptions = 10;

// Bytes a field reads from its offset.
uint32_t field_width(FieldKind k) {
  // A new kind needs a case here and in append_field. A width that is too small would let the
  // direct read run past the stored bytes.
  switch (k) {
    case FieldKind::id:
      return 0;
    case FieldKind::s8:
    case FieldKind::u8:
    case FieldKind::body_class_s8:
    case FieldKind::behavior_u8:
    case FieldKind::delivery_u8:
      return 1;
    case FieldKind::s16:
    case FieldKind::u16:
      return 2;
    // A 16-bit row and the signed byte at +2.
    case FieldKind::slot:
      return 3;
    case FieldKind::name:
    case FieldKind::s32:
    case FieldKind::f32:
    case FieldKind::body_class_s32:
    case FieldKind::leg_class_s32:
      return 4;
    case FieldKind::short_curve:
      return 8;
    // Three 4-byte values and two signed bytes after them: 3 * 4 + 2 = 14. The short curve follows
    // the same sum with 2-byte values, 3 * 2 + 2 = 8.
    case FieldKind::float_curve:
    case FieldKind::int_curve:
      return 14;
    // The fourth slot starts at +12 and reads 3 bytes, so the last byte used is at +14.
    case FieldKind::build_weapons:
      return 15;
    case FieldKind::build_options:
      return 2 * kBuildOptions;
  }
  // Reached only by a value outside the enumerators, since each of them has a case above.
  return 16;
}

template <class Out>
void open_field(Out& t, std::string_view key) {
  // Leaves the parenthesis open; the caller adds the value and the closing one.
  t += '(';
  t += key;
  t += ' ';
}

// A build's four weapon slots at +0, +4, +8, +12 of a.
template <class Out, class R>
void append_build_weapons(Out& t, std::string_view key, const R& x, uint32_t a) {
  // The order is the order of the slots in the record, 4 bytes apart, so the names can't be
  // rearranged freely.
  static constexpr std::string_view kSlots[4] = {"arm_a", "arm_b", "back_a", "back_b"};
  t += '(';
  t += key;
  for (uint32_t k = 0; k < 4; ++k) {
    t += ' ';
    table_append_slot(t, kSlots[k], table_s16_at(x, a + 4 * k), table_s8_at(x, a + 4 * k + 2));
  }
  t += ')';
}

// "(key v)", or "(key v note)".
template <class Out>
void append_int_field(Out& t, std::string_view key, int64_t v, const char* note = nullptr) {
  open_field(t, key);
  table_append_int(t, v);
  if (note != nullptr) {
    t += ' ';
    t += std::string_view(note);
  }
  t += ')';
}

// Appends the text of field f of the record at a (row `row`).
template <class R>
void append_field(TableWriter& w, const R& x, TableText& t, const FieldSpec& f, uint32_t row, uint32_t a) {
  // Here a is already the field's own address, record plus offset. The row number matters only for
  // id, which reads nothing from the record.
  switch (f.kind) {
    case FieldKind::id:
      return append_int_field(t, f.key, row);
    case FieldKind::name:
      open_field(t, f.key);
      // The record holds only the string's address. The string lies elsewhere, so it is fetched
      // through the writer and not through x, which may cover just this record.
      table_append_sjis_field(w, x.read_u32(a), t);
      t += ')';
      return;
    case FieldKind::s8:
      return append_int_field(t, f.key, table_s8_at(x, a));
    case FieldKind::u8:
      return append_int_field(t, f.key, x.read_u8(a));
    case FieldKind::s16:
      return append_int_field(t, f.key, table_s16_at(x, a));
    case FieldKind::u16:
      return append_int_field(t, f.key, x.read_u16(a));
    case FieldKind::s32:
      return append_int_field(t, f.key, x.read_s32(a));
    case FieldKind::f32:
      open_field(t, f.key);
      table_append_float(t, x.read_f32(a));
      t += ')';
      return;
    case FieldKind::float_curve:
      open_field(t, f.key);
      // The curve brings its own parentheses, so the field is nested: "(key (curve b m x mid
      // negative))".
      table_append_float_curve(t, x, a);
      t += ')';
      return;
    case FieldKind::int_curve:
      open_field(t, f.key);
      table_append_int_curve(t, x, a);
      t += ')';
      return;
    case FieldKind::short_curve:
      open_field(t, f.key);
      table_append_short_curve(t, x, a);
      t += ')';
      return;
    case FieldKind::body_class_s8: {
      const int64_t v = table_s8_at(x, a);
      return append_int_field(t, f.key, v, cook_table_body_class_note(v));
    }
    case FieldKind::body_class_s32: {
      const int64_t v = x.read_s32(a);
      return append_int_field(t, f.key, v, cook_table_body_class_note(v));
    }
    case FieldKind::leg_class_s32: {
      const int64_t v = x.read_s32(a);
      return append_int_field(t, f.key, v, cook_table_leg_class_note(v));
    }
    case FieldKind::behavior_u8: {
      const int64_t v = x.read_u8(a);
      return append_int_field(t, f.key, v, behavior_note(v));
    }
    case FieldKind::delivery_u8: {
      const int64_t v = x.read_u8(a);
      return append_int_field(t, f.key, v, delivery_note(v));
    }
    case FieldKind::slot:
      return table_append_slot(t, f.key, table_s16_at(x, a), table_s8_at(x, a + 2));
    case FieldKind::build_weapons:
      return append_build_weapons(t, f.key, x, a);
    case FieldKind::build_options:
      t += '(';
      t += f.key;
      for (uint32_t k = 0; k < kBuildOptions; ++k) {
        t += ' ';
        table_append_int(t, table_s16_at(x, a + 2 * k));
      }
      t += ')';
      return;
  }
}

}  // namespace

TableFile cook_table_record_head(const RecordTable& table, std::vector<std::string> comments) {
  TableFile file;
  file.name = table.name;
  file.decomp = table.decomp;
  file.xbe_address = table.address;
  file.row_count = static_cast<int32_t>(table.rows);
  file.comments = std::move(comments);
  // The file's lines stay empty: the rows go straight into the text, and table_write_text does not
  // read them.
  return file;
}

void cook_table_append_records(TableWriter& writer, const RecordTable& table, const FieldSpec* specs, size_t count,
                               TableText& text, RowComment comment) {
  uint32_t length = 0;
  // Distance from the record's start to the end of the furthest field: a slot at offset 0x10 needs
  // 0x10 + 3 = 19 bytes. It may be less than the stride.
  for (size_t k = 0; k < count; ++k) length = std::max(length, specs[k].offset + field_width(specs[k].kind));
  const XbeImage& xbe = *writer.xbe;
  const std::string_view head = table.head;
  TableLines lines{text};
  // Marks the end of the header, so that the room estimate after row 0 counts row text only. With
  // a first row of 200 bytes and 11 rows it asks for (200 + 16) * 5 / 4 * 10 = 2700 bytes; longer
  // rows still grow the text.
  const size_t first = text.size;
  for (uint32_t i = 0; i < table.rows; ++i) {
    const uint32_t address = table.address + i * table.stride;
    lines.begin(head);
    size_t run = 0;
    // Looked up anew for each record, so one record without enough stored bytes does not slow down
    // the others.
    const uint8_t* bytes = xbe.stored_run(address, run);
    if (bytes != nullptr && run >= length) {
      const TableBytes record{bytes, address};
      for (size_t k = 0; k < count; ++k) {
        // open, the append and close belong together in this order: close measures the line and,
        // if it is too long, puts a line break in front of the place open noted.
        lines.open();
        append_field(writer, record, text, specs[k], i, address + specs[k].offset);
        lines.close();
      }
    } else {  // a record across a section's end: each field read as the executable gives it
      for (size_t k = 0; k < count; ++k) {
        lines.open();
        append_field(writer, xbe, text, specs[k], i, address + specs[k].offset);
        lines.close();
      }
    }
    if (comment != nullptr)
      lines.end([&](TableText& out) { comment(writer, i, address, out); });
    else
      lines.end();
    // Room for the rest at the first row's length, with a margin.
    if (i == 0) text.make_room((text.size - first + 16) * 5 / 4 * (table.rows - 1));
  }
}

bool cook_table_write_records(TableWriter& writer, const RecordTable& table, const FieldSpec* specs, size_t count,
                              std::vector<std::string> comments, RowComment comment) {
  const TableFile file = cook_table_record_head(table, std::move(comments));
  TableText text;
  // The row count comes from the table description, so the header can be written before any row is
  // read.
  table_append_file_head(text, file);
  cook_table_append_records(writer, table, specs, count, text, comment);
  return table_write_text(writer, file, text.view());
}

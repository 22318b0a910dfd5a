#include <utility>

#include "tools/extract/tables/part_tables.h"
#include "tools/extract/tables/table_fields_internal.h"

namespace {

const char* behavior_note(int64_t v) { return v <= 4 ? "fire" : v == 5 ? "laser" : v == 6 ? "melee" : "unknown"; }
const char* delivery_note(int64_t v) {
  return v == 0 ? "straight" : v == 1 ? "rotating" : v == 2 ? "guided" : "unknown";
}

int32_t s8_at(const XbeImage& x, uint32_t a) { return static_cast<int8_t>(x.read_u8(a)); }
int32_t s16_at(const XbeImage& x, uint32_t a) { return static_cast<int16_t>(x.read_u16(a)); }

constexpr uint32_t kBuildOptions = 10;

// A build's four weapon slots at +0, +4, +8, +12 of a.
void set_build_weapons(const XbeImage& x, std::string& out, std::string_view key, uint32_t a) {
  static const char* const kSlots[4] = {"arm_a", "arm_b", "back_a", "back_b"};
  out.clear();
  out += '(';
  out += key;
  std::string slot;
  for (uint32_t k = 0; k < 4; ++k) {
    table_set_slot(slot, kSlots[k], s16_at(x, a + 4 * k), s8_at(x, a + 4 * k + 2));
    out += ' ';
    out += slot;
  }
  out += ')';
}

void set_field(TableWriter& w, std::string& out, const FieldSpec& f, uint32_t row, uint32_t a) {
  const XbeImage& x = *w.xbe;
  switch (f.kind) {
    case FieldKind::id:
      return table_set_int(out, f.key, row);
    case FieldKind::name:
      return table_set_field(out, f.key, cook_table_sjis_field_text(w, x.read_u32(a)));
    case FieldKind::s8:
      return table_set_int(out, f.key, s8_at(x, a));
    case FieldKind::u8:
      return table_set_int(out, f.key, x.read_u8(a));
    case FieldKind::s16:
      return table_set_int(out, f.key, s16_at(x, a));
    case FieldKind::u16:
      return table_set_int(out, f.key, x.read_u16(a));
    case FieldKind::s32:
      return table_set_int(out, f.key, x.read_s32(a));
    case FieldKind::f32:
      return table_set_field(out, f.key, cook_table_format_float(x.read_f32(a)));
    case FieldKind::float_curve:
      return table_set_field(out, f.key, cook_table_float_curve(x, a));
    case FieldKind::int_curve:
      return table_set_field(out, f.key, cook_table_int_curve(x, a));
    case FieldKind::short_curve:
      return table_set_field(out, f.key, cook_table_short_curve(x, a));
    case FieldKind::body_class_s8: {
      const int64_t v = s8_at(x, a);
      return table_set_int(out, f.key, v, cook_table_body_class_note(v));
    }
    case FieldKind::body_class_s32: {
      const int64_t v = x.read_s32(a);
      return table_set_int(out, f.key, v, cook_table_body_class_note(v));
    }
    case FieldKind::leg_class_s32: {
      const int64_t v = x.read_s32(a);
      return table_set_int(out, f.key, v, cook_table_leg_class_note(v));
    }
    case FieldKind::behavior_u8: {
      const int64_t v = x.read_u8(a);
      return table_set_int(out, f.key, v, behavior_note(v));
    }
    case FieldKind::delivery_u8: {
      const int64_t v = x.read_u8(a);
      return table_set_int(out, f.key, v, delivery_note(v));
    }
    case FieldKind::slot:
      return table_set_slot(out, f.key, s16_at(x, a), s8_at(x, a + 2));
    case FieldKind::build_weapons:
      return set_build_weapons(x, out, f.key, a);
    case FieldKind::build_options:
      out = cook_table_field_s16_array(f.key, x, a, kBuildOptions);
      return;
  }
}

}  // namespace

void cook_table_record_fields(TableWriter& writer, const FieldSpec* specs, size_t count, uint32_t row, uint32_t address,
                              std::vector<std::string>& fields) {
  fields.resize(count);
  for (size_t k = 0; k < count; ++k) set_field(writer, fields[k], specs[k], row, address + specs[k].offset);
}

TableFile cook_table_record_file(TableWriter& writer, const RecordTable& table, const FieldSpec* specs, size_t count,
                                 std::vector<std::string> comments, RowComment comment) {
  TableFile file;
  file.name = table.name;
  file.decomp = table.decomp;
  file.xbe_address = table.address;
  file.row_count = static_cast<int32_t>(table.rows);
  file.comments = std::move(comments);
  file.lines.reserve(table.rows);
  TableRow row;
  row.head = table.head;
  for (uint32_t i = 0; i < table.rows; ++i) {
    const uint32_t address = table.address + i * table.stride;
    cook_table_record_fields(writer, specs, count, i, address, row.fields);
    if (comment != nullptr) row.comment = comment(writer, i, address);
    cook_table_add_row(file, row);
  }
  return file;
}

bool cook_table_write_records(TableWriter& writer, const RecordTable& table, const FieldSpec* specs, size_t count,
                              std::vector<std::string> comments, RowComment comment) {
  return cook_table_write_file(writer,
                               cook_table_record_file(writer, table, specs, count, std::move(comments), comment));
}

#include <algorithm>
#include <cstring>
#include <utility>

#include "tools/extract/tables/part_tables.h"
#include "tools/extract/tables/table_fields_internal.h"

namespace {

const char* behavior_note(int64_t v) { return v <= 4 ? "fire" : v == 5 ? "laser" : v == 6 ? "melee" : "unknown"; }
const char* delivery_note(int64_t v) {
  return v == 0 ? "straight" : v == 1 ? "rotating" : v == 2 ? "guided" : "unknown";
}

constexpr uint32_t kBuildOptions = 10;

// Bytes a field reads from its offset.
uint32_t field_width(FieldKind k) {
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
    case FieldKind::float_curve:
    case FieldKind::int_curve:
      return 14;
    case FieldKind::build_weapons:
      return 15;
    case FieldKind::build_options:
      return 2 * kBuildOptions;
  }
  return 16;
}

// A field's text: built on the stack, or in `slow` when it outgrows that
// (a long name). build must give the same text on both.
struct FieldOut {
  FieldText fast;
  std::string slow;
  template <class Build>
  std::string_view make(Build build) {
    fast.size = 0;
    fast.whole = true;
    build(fast);
    if (fast.whole) return fast.view();
    slow.clear();
    build(slow);
    return slow;
  }
};

template <class Out>
void open_field(Out& t, std::string_view key) {
  t += '(';
  t += key;
  t += ' ';
}

// A build's four weapon slots at +0, +4, +8, +12 of a.
template <class Out, class R>
void append_build_weapons(Out& t, std::string_view key, const R& x, uint32_t a) {
  static const char* const kSlots[4] = {"arm_a", "arm_b", "back_a", "back_b"};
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

// The text of field f of the record at a (row `row`).
template <class R>
std::string_view field_text(TableWriter& w, const R& x, FieldOut& out, const FieldSpec& f, uint32_t row, uint32_t a) {
  const auto int_field = [&](int64_t v, const char* note = nullptr) {
    return out.make([&](auto& t) { append_int_field(t, f.key, v, note); });
  };
  const auto text_field = [&](const std::string& value) {
    return out.make([&](auto& t) {
      open_field(t, f.key);
      t += std::string_view(value);
      t += ')';
    });
  };
  switch (f.kind) {
    case FieldKind::id:
      return int_field(row);
    case FieldKind::name:
      return text_field(cook_table_sjis_field_text(w, x.read_u32(a)));
    case FieldKind::s8:
      return int_field(table_s8_at(x, a));
    case FieldKind::u8:
      return int_field(x.read_u8(a));
    case FieldKind::s16:
      return int_field(table_s16_at(x, a));
    case FieldKind::u16:
      return int_field(x.read_u16(a));
    case FieldKind::s32:
      return int_field(x.read_s32(a));
    case FieldKind::f32:
      return text_field(cook_table_format_float(x.read_f32(a)));
    case FieldKind::float_curve:
      return out.make([&](auto& t) {
        open_field(t, f.key);
        table_append_float_curve(t, x, a);
        t += ')';
      });
    case FieldKind::int_curve:
      return out.make([&](auto& t) {
        open_field(t, f.key);
        table_append_int_curve(t, x, a);
        t += ')';
      });
    case FieldKind::short_curve:
      return out.make([&](auto& t) {
        open_field(t, f.key);
        table_append_short_curve(t, x, a);
        t += ')';
      });
    case FieldKind::body_class_s8: {
      const int64_t v = table_s8_at(x, a);
      return int_field(v, cook_table_body_class_note(v));
    }
    case FieldKind::body_class_s32: {
      const int64_t v = x.read_s32(a);
      return int_field(v, cook_table_body_class_note(v));
    }
    case FieldKind::leg_class_s32: {
      const int64_t v = x.read_s32(a);
      return int_field(v, cook_table_leg_class_note(v));
    }
    case FieldKind::behavior_u8: {
      const int64_t v = x.read_u8(a);
      return int_field(v, behavior_note(v));
    }
    case FieldKind::delivery_u8: {
      const int64_t v = x.read_u8(a);
      return int_field(v, delivery_note(v));
    }
    case FieldKind::slot:
      return out.make([&](auto& t) { table_append_slot(t, f.key, table_s16_at(x, a), table_s8_at(x, a + 2)); });
    case FieldKind::build_weapons:
      return out.make([&](auto& t) { append_build_weapons(t, f.key, x, a); });
    case FieldKind::build_options:
      return out.make([&](auto& t) {
        t += '(';
        t += std::string_view(f.key);
        for (uint32_t k = 0; k < kBuildOptions; ++k) {
          t += ' ';
          table_append_int(t, table_s16_at(x, a + 2 * k));
        }
        t += ')';
      });
  }
  return {};
}

}  // namespace

TableFile cook_table_record_file(TableWriter& writer, const RecordTable& table, const FieldSpec* specs, size_t count,
                                 std::vector<std::string> comments, RowComment comment) {
  TableFile file;
  file.name = table.name;
  file.decomp = table.decomp;
  file.xbe_address = table.address;
  file.row_count = static_cast<int32_t>(table.rows);
  file.comments = std::move(comments);
  file.lines.reserve(table.rows);
  uint32_t length = 0;
  for (size_t k = 0; k < count; ++k) length = std::max(length, specs[k].offset + field_width(specs[k].kind));
  const XbeImage& xbe = *writer.xbe;
  FieldOut out;
  TableRowText row;
  size_t reserve = 128;
  for (uint32_t i = 0; i < table.rows; ++i) {
    const uint32_t address = table.address + i * table.stride;
    row.begin(table.head, reserve);
    size_t run = 0;
    const uint8_t* bytes = xbe.stored_run(address, run);
    if (bytes != nullptr && run >= length) {
      const TableBytes record{bytes, address};
      for (size_t k = 0; k < count; ++k)
        row.add(field_text(writer, record, out, specs[k], i, address + specs[k].offset));
    } else {  // a record across a section's end: each field read as the executable gives it
      for (size_t k = 0; k < count; ++k) row.add(field_text(writer, xbe, out, specs[k], i, address + specs[k].offset));
    }
    row.end(comment != nullptr ? comment(writer, i, address) : std::string());
    reserve = row.text.size() + 32;
    file.lines.push_back(std::move(row.text));
  }
  return file;
}

bool cook_table_write_records(TableWriter& writer, const RecordTable& table, const FieldSpec* specs, size_t count,
                              std::vector<std::string> comments, RowComment comment) {
  return cook_table_write_file(writer,
                               cook_table_record_file(writer, table, specs, count, std::move(comments), comment));
}

// Field lists of the fixed-layout part records, shared by the part and
// weapon tables: each field a key, an offset in the record and a kind.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/extract/source/number_text.h"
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

// A field's text while it is built: the fixed-layout fields are short (a
// key, a few numbers), so they go into a buffer on the stack and reach
// their string in one copy. Text past the buffer is dropped, and the
// caller's check of `whole` sends such a field the slow way.
struct FieldText {
  static constexpr size_t CAPACITY = 480;
  char text[CAPACITY];
  size_t size = 0;
  bool whole = true;
  void append(const char* p, size_t n) {
    if (n > CAPACITY - size) {
      whole = false;
      return;
    }
    std::memcpy(text + size, p, n);
    size += n;
  }
  FieldText& operator+=(char c) {
    if (size < CAPACITY)
      text[size++] = c;
    else
      whole = false;
    return *this;
  }
  FieldText& operator+=(std::string_view s) {
    append(s.data(), s.size());
    return *this;
  }
  std::string_view view() const { return {text, size}; }
};

// Appending forms of the field texts, into a std::string or a FieldText.
template <class Out>
void table_append_int(Out& out, int64_t v) {
  char digits[24];
  out.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, v).ptr - digits));
}
inline void table_append_int(FieldText& out, int64_t v) {
  const std::to_chars_result r = std::to_chars(out.text + out.size, out.text + FieldText::CAPACITY, v);
  if (r.ec != std::errc()) {
    out.whole = false;
    return;
  }
  out.size = static_cast<size_t>(r.ptr - out.text);
}
// Builds a short field into a FieldText and stores it in out in one copy.
template <class Build>
void table_set_short(std::string& out, Build build) {
  FieldText t;
  build(t);
  if (t.whole) {
    out.assign(t.text, t.size);
    return;
  }
  out.clear();
  build(out);
}
// Appends "(key row tune)", a build's part slot.
template <class Out>
void table_append_slot(Out& out, std::string_view key, int64_t row, int64_t tune) {
  out += '(';
  out += key;
  out += ' ';
  table_append_int(out, row);
  out += ' ';
  table_append_int(out, tune);
  out += ')';
}
// out = "(key row tune)".
inline void table_set_slot(std::string& out, std::string_view key, int64_t row, int64_t tune) {
  table_set_short(out, [&](auto& t) { table_append_slot(t, key, row, tune); });
}

// ---- appending forms, for the writers that build a whole file's text ----

// A file's text, written straight into bytes that are made ahead: the
// appends check their room inline and grow the bytes seldom.
struct TableText {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
  size_t room = 0;
  [[gnu::always_inline]] void make_room(size_t n) {
    if (room - size < n) [[unlikely]]
      grow(n);
  }
  [[gnu::noinline]] void grow(size_t n);  // out of line: the appends stay small
  char* end() { return bytes.get() + size; }
  [[gnu::always_inline]] void append(const char* p, size_t n) {
    make_room(n);
    std::memcpy(end(), p, n);
    size += n;
  }
  [[gnu::always_inline]] TableText& operator+=(char c) {
    make_room(1);
    bytes[size++] = c;
    return *this;
  }
  [[gnu::always_inline]] TableText& operator+=(std::string_view s) {
    append(s.data(), s.size());
    return *this;
  }
  void insert(size_t at, const char* p, size_t n) {
    make_room(n);
    std::memmove(bytes.get() + at + n, bytes.get() + at, size - at);
    std::memcpy(bytes.get() + at, p, n);
    size += n;
  }
  void resize(size_t n) { size = n; }  // shorter only
  std::string_view view() const { return {bytes.get(), size}; }
};
// v in decimal at p (room for 20 characters); the end. The tables' numbers
// are the executable's 32-bit fields, which the extract's own number texts
// write without std::to_chars' length search.
inline char* table_put_int(char* p, int64_t v) {
  if (v >= 0 && v <= int64_t{UINT32_MAX}) return extract_put_u32(p, static_cast<uint32_t>(v));
  if (v < 0 && v >= int64_t{INT32_MIN}) return extract_put_i32(p, static_cast<int32_t>(v));
  return std::to_chars(p, p + 20, v).ptr;
}
inline void table_append_int(TableText& out, int64_t v) {
  out.make_room(24);
  out.size = static_cast<size_t>(table_put_int(out.end(), v) - out.bytes.get());
}

// The longest text table_format_float gives, with room to spare.
inline constexpr size_t TABLE_FLOAT_TEXT_MAX = 32;
// cook_table_format_float into out (TABLE_FLOAT_TEXT_MAX bytes); its length.
size_t table_format_float(char* out, float value);
template <class Out>
void table_append_float(Out& out, float value) {
  char b[TABLE_FLOAT_TEXT_MAX];
  out.append(b, table_format_float(b, value));
}
// cook_table_sjis_field_text and cook_table_read_sjis_string, appended.
void table_append_sjis_field(TableWriter& writer, uint32_t address, std::string& out);
void table_append_sjis_field(TableWriter& writer, uint32_t address, TableText& out);
void table_append_sjis_string(TableWriter& writer, uint32_t address, std::string& out);
void table_append_sjis_string(TableWriter& writer, uint32_t address, TableText& out);
// The file's two header lines and its comment lines, as
// cook_table_write_file writes them before the rows.
template <class Out>
void table_append_file_head(Out& text, const TableFile& file) {
  text += std::string_view(";; ");
  text += std::string_view(file.name);
  text += std::string_view(": ");
  text += std::string_view(file.decomp);
  text += std::string_view(" at ");
  char hex[16];
  text.append(hex, static_cast<size_t>(std::snprintf(hex, sizeof hex, "0x%x", file.xbe_address)));
  text += std::string_view(" in the retail XBE, ");
  table_append_int(text, file.row_count);
  text += std::string_view(" rows. Written by kg_extract (tables);\n;; see docs/tables.md.\n");
  for (const std::string& c : file.comments) {
    text += std::string_view(";; ");
    text += std::string_view(c);
    text += '\n';
  }
}
// cook_table_write_file with the file's whole text already made (the
// file's lines are not read): the same file, message and manifest form.
bool table_write_text(TableWriter& writer, const TableFile& file, std::string_view text);

// Row lines appended to a file's text, each ended by its newline, wrapped
// as cook_table_row_text wraps them: a field goes in place behind its
// space (open, the field's appends, close) and is moved to a continuation
// line when it reaches column 101.
struct TableLines {
  TableText& text;
  size_t line_start = 0;
  size_t field_at = 0;
  void begin(std::string_view head) {
    line_start = text.size;
    text += '(';
    text += head;
  }
  void open() {
    field_at = text.size;
    text += ' ';
  }
  void close() {
    if (text.size - line_start >= 101) {
      text.insert(field_at, "\n ", 2);
      line_start = field_at + 1;
    }
  }
  // ")" and the newline; a comment between them when one is appended by
  // comment(text) (after " ; ", which goes again when it appends nothing).
  template <class Comment>
  void end(Comment comment) {
    text += ')';
    const size_t mark = text.size;
    text += std::string_view(" ; ");
    comment(text);
    if (text.size == mark + 3) text.resize(mark);
    text += '\n';
  }
  void end() { text += std::string_view(")\n"); }
};

// A file's text begun with its header lines, its rows to follow.
struct TableFileText {
  TableText text;
  TableLines lines{text};
  explicit TableFileText(const TableFile& file) { table_append_file_head(text, file); }
  TableFileText(const TableFileText&) = delete;
  TableFileText& operator=(const TableFileText&) = delete;
};

// Fields added in place to a row of TableLines, the same texts as the
// cook_table_field_* helpers give.
template <class Build>
void table_add_field(TableLines& lines, Build build) {
  lines.open();
  build(lines.text);
  lines.close();
}
// "(key value)", or "(key value note)".
inline void table_add_int(TableLines& lines, std::string_view key, int64_t value, const char* note = nullptr) {
  table_add_field(lines, [&](TableText& t) {
    t += '(';
    t += key;
    t += ' ';
    table_append_int(t, value);
    if (note != nullptr) {
      t += ' ';
      t += std::string_view(note);
    }
    t += ')';
  });
}
inline void table_add_text(TableLines& lines, std::string_view key, std::string_view value) {
  table_add_field(lines, [&](TableText& t) {
    t += '(';
    t += key;
    t += ' ';
    t += value;
    t += ')';
  });
}
inline void table_add_float(TableLines& lines, std::string_view key, float value) {
  char b[TABLE_FLOAT_TEXT_MAX];
  table_add_text(lines, key, std::string_view(b, table_format_float(b, value)));
}
// The Shift-JIS string at address as cook_table_sjis_field_text gives it.
inline void table_add_sjis(TableLines& lines, TableWriter& writer, std::string_view key, uint32_t address) {
  table_add_field(lines, [&](TableText& t) {
    t += '(';
    t += key;
    t += ' ';
    table_append_sjis_field(writer, address, t);
    t += ')';
  });
}
// cook_table_field_s32_array's text.
void table_add_s32_array(TableLines& lines, std::string_view key, const XbeImage& xbe, uint32_t address, int32_t count);

// A row line built field by field, wrapped as cook_table_row_text wraps it:
// a field that would reach column 101 starts a continuation line.
struct TableRowText {
  std::string text;
  size_t line_start = 0;
  void begin(std::string_view head, size_t reserve) {
    text.clear();
    text.reserve(reserve);
    text += '(';
    text += head;
    line_start = 0;
  }
  void add(std::string_view field) {
    if (text.size() - line_start + 1 + field.size() >= 101) {
      text += "\n ";
      line_start = text.size() - 1;
    }
    text += ' ';
    text += field;
  }
  void end(std::string_view comment) {
    text += ')';
    if (!comment.empty()) {
      text += " ; ";
      text += comment;
    }
  }
};

// Bytes of the executable as its reads would give them (XbeImage::
// stored_run), read by address without a section lookup each.
struct TableBytes {
  const uint8_t* bytes;
  uint32_t base;
  uint8_t read_u8(uint32_t a) const { return bytes[a - base]; }
  uint16_t read_u16(uint32_t a) const {
    uint16_t v;
    std::memcpy(&v, bytes + (a - base), sizeof v);
    return v;
  }
  uint32_t read_u32(uint32_t a) const {
    uint32_t v;
    std::memcpy(&v, bytes + (a - base), sizeof v);
    return v;
  }
  int32_t read_s32(uint32_t a) const { return static_cast<int32_t>(read_u32(a)); }
  float read_f32(uint32_t a) const {
    const uint32_t u = read_u32(a);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
  }
};

// Runs read(r) with r the stored bytes of [address, address + length) when
// the executable's reads would take them all from there, else with the
// executable itself: the same values either way.
template <class Read>
auto table_read_range(const XbeImage& xbe, uint32_t address, size_t length, Read read) {
  size_t run = 0;
  const uint8_t* bytes = xbe.stored_run(address, run);
  if (bytes != nullptr && run >= length) return read(TableBytes{bytes, address});
  return read(xbe);
}

// Signed reads through XbeImage or any reader with its read_u8/read_u16.
template <class R>
int32_t table_s8_at(const R& x, uint32_t a) {
  return static_cast<int8_t>(x.read_u8(a));
}
template <class R>
int32_t table_s16_at(const R& x, uint32_t a) {
  return static_cast<int16_t>(x.read_u16(a));
}

// Appends "(curve b m x mid negative)": the three values at +0, +w, +2w as
// append writes them, then the two signed bytes after them.
template <class Out, class R, class Append>
void table_append_curve(Out& out, const R& x, uint32_t a, uint32_t w, Append append) {
  out += std::string_view("(curve");
  for (uint32_t k = 0; k < 3; ++k) {
    out += ' ';
    append(out, a + w * k);
  }
  out += ' ';
  table_append_int(out, table_s8_at(x, a + 3 * w));
  out += ' ';
  table_append_int(out, table_s8_at(x, a + 3 * w + 1));
  out += ')';
}
template <class Out, class R>
void table_append_float_curve(Out& out, const R& x, uint32_t a) {
  table_append_curve(out, x, a, 4, [&](Out& t, uint32_t at) { table_append_float(t, x.read_f32(at)); });
}
template <class Out, class R>
void table_append_int_curve(Out& out, const R& x, uint32_t a) {
  table_append_curve(out, x, a, 4, [&](Out& t, uint32_t at) { table_append_int(t, x.read_s32(at)); });
}
template <class Out, class R>
void table_append_short_curve(Out& out, const R& x, uint32_t a) {
  table_append_curve(out, x, a, 2, [&](Out& t, uint32_t at) { table_append_int(t, table_s16_at(x, at)); });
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
  std::string_view key;
  uint32_t offset;
  FieldKind kind;
};

// A whole table of such records.
struct RecordTable {
  const char* name;
  const char* head;
  const char* decomp;
  uint32_t address;
  uint32_t stride;
  uint32_t rows;
};
// Appends the comment behind row `row` of the record at address; nothing
// for none.
using RowComment = void (*)(TableWriter& writer, uint32_t row, uint32_t address, TableText& out);
// The file of such records: its header values and comment lines, no rows.
TableFile cook_table_record_head(const RecordTable& table, std::vector<std::string> comments);
// Appends the table's row lines to a file's text.
void cook_table_append_records(TableWriter& writer, const RecordTable& table, const FieldSpec* specs, size_t count,
                               TableText& text, RowComment comment = nullptr);
bool cook_table_write_records(TableWriter& writer, const RecordTable& table, const FieldSpec* specs, size_t count,
                              std::vector<std::string> comments, RowComment comment = nullptr);

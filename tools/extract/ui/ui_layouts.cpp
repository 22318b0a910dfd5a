#include "tools/extract/ui/ui_layouts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "framework/lsexp/sexp_fields.h"
#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/source/asset_walk.h"
#include "tools/extract/source/extract_source.h"
#include "tools/extract/source/number_text.h"

namespace {

constexpr size_t POINTED_TEXT_MAX = 4096;

// The text being built, written through a cursor into the string's own
// room: the writer formats millions of elements, and an append per piece
// would cost more than the reads. While a TextOut writes, the string's size
// is its room; the destructor cuts it back to the text, so the string is
// read only after the TextOut's scope.
class TextOut {
 public:
  explicit TextOut(std::string& text) : text_(text) { point(text.size()); }
  ~TextOut() { text_.resize(used()); }
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  void reserve(size_t more) {
    const size_t at = used();
    text_.reserve(at + more);
    point(at);
  }
  // Where at least n bytes may be written; done() takes the end written.
  char* room(size_t n) {
    if (static_cast<size_t>(end_ - at_) < n) grow(n);
    return at_;
  }
  void done(char* end) { at_ = end; }
  void put(char c) {
    *room(1) = c;
    ++at_;
  }
  void put(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    at_ += s.size();
  }

 private:
  size_t used() const { return static_cast<size_t>(at_ - text_.data()); }
  void point(size_t used) {
    at_ = text_.data() + used;
    end_ = text_.data() + text_.size();
  }
  // The room grows by a chunk within the capacity, so that a generous
  // reserve costs no fill past the text; past it, as the string grows.
  // Kept out of line so that room() stays small enough to inline.
  [[gnu::noinline]] void grow(size_t n) {
    const size_t at = used();
    text_.resize(std::max(at + n, std::min(at + GROW_CHUNK, text_.capacity())));
    point(at);
  }
  static constexpr size_t GROW_CHUNK = 4096;

  std::string& text_;
  char* at_ = nullptr;
  char* end_ = nullptr;
};

// Room for one element written as a number, after its blank.
constexpr size_t NUMBER_ROOM = 1 + EXTRACT_NUMBER_TEXT_MAX;

int32_t number_in(std::string_view text) {
  int32_t v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

UiRowField parse_field(std::string_view word) {
  UiRowField f;
  const size_t colon = word.find(':');
  f.name = std::string(word.substr(0, colon));
  if (colon == std::string_view::npos || colon + 1 >= word.size()) return f;
  f.kind = word[colon + 1];
  const size_t at = word.find('@', colon), star = word.find('*', colon);
  if (at != std::string_view::npos) f.offset = number_in(word.substr(at + 1, star - at - 1));
  if (star != std::string_view::npos) f.count = number_in(word.substr(star + 1));
  return f;
}

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\n') ++j;
    if (j > i) words.push_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

bool in_section(const XbeImage& xbe, uint32_t v) {
  for (const XbeSection& s : xbe.sections)
    if (v >= s.virtual_address && uint64_t{v} < uint64_t{s.virtual_address} + s.virtual_size) return true;
  return false;
}

const UiConsoleSymbol* symbol_at(std::span<const UiConsoleSymbol> symbols, uint32_t v) {
  auto it = std::lower_bound(symbols.begin(), symbols.end(), uint64_t{v},
                             [](const UiConsoleSymbol& s, uint64_t a) { return s.address < a; });
  return it != symbols.end() && it->address == v ? &*it : nullptr;
}

// One number after a blank when `blank` is set: the blank is written in any
// case and the number over it without one, so no branch on it.
template <class Put>
void put_number(TextOut& out, bool blank, Put put) {
  char* p = out.room(NUMBER_ROOM);
  *p = ' ';
  out.done(put(p + (blank ? 1 : 0)));
}

void put_int(TextOut& out, int32_t v, bool blank = false) {
  put_number(out, blank, [v](char* p) { return extract_put_i32(p, v); });
}

void put_hex(TextOut& out, uint32_t v, bool blank = false) {
  put_number(out, blank, [v](char* p) { return extract_put_hex(p, v); });
}

void put_pointer_name(TextOut& out, const XbeImage& xbe, const UiPointerNames& names, char kind, uint32_t v) {
  if (v < xbe.base_address) return put_int(out, static_cast<int32_t>(v));
  const bool inside = in_section(xbe, v);
  if (kind == 's' && inside) return out.put(cook_ui_layout_text(xbe, v, POINTED_TEXT_MAX));
  if (const UiConsoleSymbol* s = symbol_at(names.symbols, v)) return out.put(s->name);
  if (const int32_t k = names.span_holding(v); k >= 0) {
    const UiTableSpan& span = names.spans[static_cast<size_t>(k)];
    out.put(span.table);
    out.put('+');
    return put_hex(out, static_cast<uint32_t>(v - span.start));
  }
  if (inside) return put_hex(out, v);
  put_int(out, static_cast<int32_t>(v));
}

// A table's elements' raw bits: those inside the run of bytes that one
// section stores from the table's first address are read there, the others
// through the image's reads (the same bits).
class TableBytes {
 public:
  TableBytes(const XbeImage& xbe, uint32_t first) : xbe_(xbe), first_(first) { stored_ = xbe.stored_run(first, run_); }
  // The stored bytes from address on when all `length` of them are in the
  // run, else null.
  const uint8_t* stored(uint32_t address, size_t length) const {
    const uint32_t at = address - first_;
    return at < run_ && run_ - at >= length ? stored_ + at : nullptr;
  }
  template <uint32_t Width>
  uint32_t bits(uint32_t address) const {
    if (const uint8_t* b = stored(address, Width)) return stored_bits<Width>(b);
    return Width == 1 ? xbe_.read_u8(address) : Width == 2 ? xbe_.read_u16(address) : xbe_.read_u32(address);
  }
  uint32_t bits(uint32_t address, uint32_t width) const {
    return width == 1 ? bits<1>(address) : width == 2 ? bits<2>(address) : bits<4>(address);
  }
  // Little-endian, as the console stored them.
  template <uint32_t Width>
  static uint32_t stored_bits(const uint8_t* b) {
    if constexpr (Width == 1) {
      return b[0];
    } else if constexpr (Width == 2) {
      return static_cast<uint32_t>(b[0] | b[1] << 8);
    } else {
      uint32_t v;
      std::memcpy(&v, b, 4);
      return v;
    }
  }

 private:
  const XbeImage& xbe_;
  uint32_t first_;
  const uint8_t* stored_ = nullptr;
  size_t run_ = 0;
};

// Calls fn(width, format) for a kind written as a number (all but c, p and
// s): its element width as a std::integral_constant and its text from the
// element's bits. Every numeric kind's width and text are here.
template <class Fn>
void with_number_kind(char kind, Fn&& fn) {
  const auto unsigned_text = [](char* p, uint32_t v) { return extract_put_u32(p, v); };
  const auto byte_text = [](char* p, uint32_t v) { return extract_put_i32(p, static_cast<int8_t>(v)); };
  const auto half_text = [](char* p, uint32_t v) { return extract_put_i32(p, static_cast<int16_t>(v)); };
  const auto word_text = [](char* p, uint32_t v) { return extract_put_i32(p, static_cast<int32_t>(v)); };
  const auto hex_text = [](char* p, uint32_t v) { return extract_put_hex(p, v); };
  const auto float_text = [](char* p, uint32_t v) { return extract_put_float(p, std::bit_cast<float>(v)); };
  constexpr std::integral_constant<uint32_t, 1> byte;
  constexpr std::integral_constant<uint32_t, 2> half;
  constexpr std::integral_constant<uint32_t, 4> word;
  switch (kind) {
    case 'B':
      return fn(byte, unsigned_text);
    case 'b':
      return fn(byte, byte_text);
    case 'H':
      return fn(half, unsigned_text);
    case 'h':
    case 'R':
      return fn(half, half_text);
    case 'u':
      return fn(word, unsigned_text);
    case 'x':
      return fn(word, hex_text);
    case 'f':
      return fn(word, float_text);
    default:  // i, r and any unknown kind: a signed word
      return fn(word, word_text);
  }
}

// One element at address, after a blank when `blank` is set.
void put_value(TextOut& out, const TableBytes& bytes, const XbeImage& xbe, const UiPointerNames& names, char kind,
               uint32_t address, bool blank) {
  if (kind == 'c' || kind == 'p' || kind == 's') {
    if (blank) out.put(' ');
    if (kind == 'c') return out.put(cook_ui_layout_text(xbe, address, 1));
    return put_pointer_name(out, xbe, names, kind, bytes.bits<4>(address));
  }
  with_number_kind(kind, [&](auto width, auto format) {
    const uint32_t v = bytes.bits<decltype(width)::value>(address);
    put_number(out, blank, [&](char* p) { return format(p, v); });
  });
}

// The number after the dims text's first blank (all of it without one).
int32_t dims_columns(std::string_view dims) {
  const size_t blank = dims.find(' ');
  return number_in(blank == std::string_view::npos ? dims : dims.substr(blank + 1));
}

void put_values_body(TextOut& out, const XbeImage& xbe, const UiPointerNames& names, const UiLayoutTableDef& row,
                     const UiRowLayout& layout) {
  const UiRowField& f = layout.fields[0];
  const TableBytes bytes(xbe, static_cast<uint32_t>(row.address));
  out.put("\n  (values");
  for (int32_t i = 0; i < row.count; ++i) {
    const bool new_line = row.count >= 17 && i % 16 == 0;
    if (new_line) out.put("\n   ");
    const uint32_t at =
        static_cast<uint32_t>(row.address + uint64_t(i) * uint32_t(layout.row_size) + uint32_t(f.offset));
    put_value(out, bytes, xbe, names, f.kind, at, !new_line);
  }
  out.put("))\n");
}

// A field as each row writes it: " (" and its name, which rows copy at a
// fixed size when they fit OPEN_COPY bytes, then its elements.
constexpr size_t OPEN_COPY = 32;
struct RowField {
  std::array<char, OPEN_COPY> open{};
  const std::string* name;
  size_t open_size;
  char kind;
  uint32_t offset;
  uint32_t width;
  int32_t count;
};

RowField row_field(const UiRowField& f) {
  RowField r{{},
             &f.name,
             f.name.size() + 2,
             f.kind,
             static_cast<uint32_t>(f.offset),
             static_cast<uint32_t>(ui_field_kind_width(f.kind)),
             f.count};
  if (r.open_size <= OPEN_COPY) {
    r.open[0] = ' ';
    r.open[1] = '(';
    std::copy(f.name.begin(), f.name.end(), r.open.begin() + 2);
  }
  return r;
}

void put_open(TextOut& out, const RowField& f) {
  if (f.open_size > OPEN_COPY) {
    out.put(" (");
    return out.put(*f.name);
  }
  char* p = out.room(OPEN_COPY);
  std::memcpy(p, f.open.data(), OPEN_COPY);
  out.done(p + f.open_size);
}

// A field's elements in one row, each after a blank.
void put_row_elements(TextOut& out, const TableBytes& bytes, const XbeImage& xbe, const UiPointerNames& names,
                      const RowField& f, uint32_t first) {
  if (f.kind == 'c') {
    out.put(' ');
    return out.put(cook_ui_layout_text(xbe, first, static_cast<size_t>(std::max(f.count, 0))));
  }
  if (f.count <= 0) return;
  const auto n = static_cast<uint32_t>(f.count);
  if (f.kind == 'p' || f.kind == 's') {
    for (uint32_t e = 0; e < n; ++e) {
      out.put(' ');
      put_pointer_name(out, xbe, names, f.kind, bytes.bits<4>(first + e * f.width));
    }
    return;
  }
  with_number_kind(f.kind, [&](auto width, auto format) {
    constexpr uint32_t W = decltype(width)::value;
    char* p = out.room(size_t{n} * NUMBER_ROOM);
    // One check for the field when the run holds all its bytes.
    if (const uint8_t* b = bytes.stored(first, size_t{n} * W)) {
      for (uint32_t e = 0; e < n; ++e, b += W) {
        *p++ = ' ';
        p = format(p, TableBytes::stored_bits<W>(b));
      }
    } else {
      for (uint32_t e = 0; e < n; ++e) {
        *p++ = ' ';
        p = format(p, bytes.bits<W>(first + e * W));
      }
    }
    out.done(p);
  });
}

// Each render registry sprite that a sprite field holds in one row, used by
// every screen of the table.
void note_sprites(UiUsage& usage, const TableBytes& bytes, const RowField& f, uint32_t first,
                  const std::vector<std::string_view>& screens, const char* table) {
  for (int32_t e = 0; e < f.count; ++e) {
    const uint32_t v = bytes.bits(first + static_cast<uint32_t>(e) * f.width, f.width);
    const int32_t sprite = f.kind == 'r' ? static_cast<int32_t>(v) : static_cast<int16_t>(v);
    if (sprite < 0) continue;
    for (std::string_view screen : screens) usage.add_sprite_user(sprite, std::string(screen), table);
  }
}

void put_rows_body(TextOut& out, const XbeImage& xbe, const UiPointerNames& names, const UiLayoutTableDef& row,
                   const UiRowLayout& layout, UiUsage& usage) {
  const std::vector<std::string_view> screens = words_of(row.screens);
  const int32_t columns = row.dims[0] != 0 ? dims_columns(row.dims) : 0;
  std::vector<RowField> fields;
  fields.reserve(layout.fields.size());
  for (const UiRowField& f : layout.fields) fields.push_back(row_field(f));
  const TableBytes bytes(xbe, static_cast<uint32_t>(row.address));
  constexpr std::string_view ROW = "\n  (row ";
  for (int32_t i = 0; i < row.count; ++i) {
    char* p = out.room(ROW.size() + 2 * EXTRACT_NUMBER_TEXT_MAX);
    p = std::copy(ROW.begin(), ROW.end(), p);
    if (columns > 0) {
      p = extract_put_i32(p, i / columns);
      *p++ = ' ';
      p = extract_put_i32(p, i % columns);
    } else {
      p = extract_put_i32(p, i);
    }
    out.done(p);
    const uint32_t at = static_cast<uint32_t>(row.address + uint64_t(i) * uint32_t(layout.row_size));
    for (const RowField& f : fields) {
      put_open(out, f);
      const uint32_t first = at + f.offset;
      put_row_elements(out, bytes, xbe, names, f, first);
      if (f.kind == 'r' || f.kind == 'R') note_sprites(usage, bytes, f, first, screens, row.table);
      out.put(')');
    }
    out.put(')');
  }
  out.put(")\n");
}

// `open`, the text and ")".
void put_form(TextOut& out, std::string_view open, std::string_view text) {
  out.put(open);
  out.put(text);
  out.put(')');
}

// About the size of a table's text, an element a dozen bytes, so that its
// room is mostly made once; longer texts grow it.
size_t table_size_guess(const UiLayoutTableDef& row, const UiRowLayout& layout) {
  size_t row_size = 16;
  for (const UiRowField& f : layout.fields) {
    const auto count = static_cast<size_t>(std::max(f.count, 0));
    row_size += f.name.size() + 3 + (f.kind == 'c' ? count + 3 : 12 * count);
  }
  return 256 + static_cast<size_t>(std::max(row.count, 0)) * row_size;
}

void put_table(TextOut& out, const XbeImage& xbe, const UiPointerNames& names, const UiLayoutTableDef& row,
               const UiRowLayout& layout, UiUsage& usage) {
  out.reserve(table_size_guess(row, layout));
  out.put("(table ");
  out.put(row.table);
  if (row.decomp[0] != 0) put_form(out, " (decomp ", row.decomp);
  out.put(" (va ");
  put_hex(out, static_cast<uint32_t>(row.address));
  put_form(out, ") (layout ", row.layout);
  out.put(" (count ");
  put_int(out, row.count);
  put_form(out, ") (decomp-file ", row.decomp_file);
  put_form(out, " (screen-by ", row.screen_by);
  if (row.dims[0] != 0) put_form(out, " (dims ", row.dims);
  const std::string_view screens = row.screens;
  const size_t blank = screens.find(' ');
  if (blank != std::string_view::npos) put_form(out, " (also-screens ", screens.substr(blank + 1));
  if (row.readers[0] != 0) put_form(out, "\n  (readers ", row.readers);
  if (layout.fields.size() == 1 && layout.fields[0].kind == 'c') {
    const size_t max = static_cast<size_t>(std::max(layout.fields[0].count, 0));
    out.put("\n  (text ");
    out.put(cook_ui_layout_text(xbe, static_cast<uint32_t>(row.address), max));
    out.put("))\n");
  } else if (layout.fields.size() == 1 && layout.fields[0].name == "value") {
    put_values_body(out, xbe, names, row, layout);
  } else {
    put_rows_body(out, xbe, names, row, layout, usage);
  }
}

}  // namespace

int32_t ui_field_kind_width(char kind) {
  switch (kind) {
    case 'B':
    case 'b':
    case 'c':
      return 1;
    case 'H':
    case 'h':
    case 'R':
      return 2;
    default:
      return 4;
  }
}

UiRowLayout ui_parse_row_layout(const UiRowLayoutDef& def) {
  UiRowLayout layout;
  layout.name = def.name;
  layout.row_size = def.row_size;
  if (def.words != nullptr) {
    const std::string_view kinds = def.words;
    for (size_t k = 0; k < kinds.size(); ++k) {
      char name[8];
      std::snprintf(name, sizeof name, "f_%02zx", 4 * k);
      layout.fields.push_back({name, kinds[k], static_cast<int32_t>(4 * k), 1});
    }
    return layout;
  }
  for (std::string_view word : words_of(def.fields != nullptr ? def.fields : ""))
    layout.fields.push_back(parse_field(word));
  return layout;
}

std::map<std::string, UiRowLayout> ui_parse_row_layouts(std::span<const UiRowLayoutDef> defs) {
  std::map<std::string, UiRowLayout> layouts;
  for (const UiRowLayoutDef& d : defs) layouts[d.name] = ui_parse_row_layout(d);
  return layouts;
}

UiPointerNames ui_pointer_names(const UiCatalogue& catalogue, const std::map<std::string, UiRowLayout>& layouts) {
  UiPointerNames names;
  names.symbols = catalogue.symbols;
  for (const UiLayoutTableDef& row : catalogue.tables) {
    auto it = layouts.find(row.layout);
    const uint64_t size = it == layouts.end() ? 0 : static_cast<uint64_t>(std::max(it->second.row_size, 0));
    names.spans.push_back({row.address, row.address + static_cast<uint64_t>(std::max(row.count, 0)) * size, row.table});
  }
  for (const UiTableSpan& span : names.spans) {
    names.edges.push_back(span.start);
    names.edges.push_back(span.end);
  }
  std::sort(names.edges.begin(), names.edges.end());
  names.edges.erase(std::unique(names.edges.begin(), names.edges.end()), names.edges.end());
  // Each answer once per edge, so a pointer costs a binary search and not a
  // walk over every span.
  auto first = [&](auto holds) {
    for (size_t i = 0; i < names.spans.size(); ++i)
      if (holds(names.spans[i])) return static_cast<int32_t>(i);
    return int32_t{-1};
  };
  for (size_t k = 0; k < names.edges.size(); ++k) {
    const uint64_t e = names.edges[k];
    names.at_edge.push_back(first([&](const UiTableSpan& s) { return s.start < e && e < s.end; }));
    // Between this edge and the next no span starts or ends.
    const bool last = k + 1 == names.edges.size();
    const uint64_t next = last ? e : names.edges[k + 1];
    names.past_edge.push_back(
        last || next == e + 1 ? -1 : first([&](const UiTableSpan& s) { return s.start <= e && s.end >= next; }));
  }
  return names;
}

int32_t UiPointerNames::span_holding(uint32_t v) const {
  auto it = std::upper_bound(edges.begin(), edges.end(), uint64_t{v});
  if (it == edges.begin()) return -1;
  const size_t k = static_cast<size_t>(it - edges.begin()) - 1;
  return edges[k] == v ? at_edge[k] : past_edge[k];
}

std::string cook_ui_layout_text(const XbeImage& xbe, uint32_t address, size_t max_bytes) {
  std::string bytes;
  while (bytes.size() < max_bytes) {
    size_t run = 0;
    const uint8_t* p = xbe.stored_run(address, run);
    if (p == nullptr || run == 0) break;  // no stored byte: reads as the NUL
    const size_t take = std::min(run, max_bytes - bytes.size());
    const uint8_t* nul = std::find(p, p + take, uint8_t{0});
    bytes.append(reinterpret_cast<const char*>(p), static_cast<size_t>(nul - p));
    if (nul != p + take) break;
    address += static_cast<uint32_t>(take);
  }
  return lsexp::sexp_quote_string(cook_ui_sjis_to_utf8(xbe, bytes));
}

std::string cook_ui_layout_value(const XbeImage& xbe, const UiPointerNames& names, char kind, uint32_t address) {
  std::string text;
  {
    TextOut out(text);
    put_value(out, TableBytes(xbe, address), xbe, names, kind, address, false);
  }
  return text;
}

std::string write_ui_layout_table(const XbeImage& xbe, const UiPointerNames& names, const UiLayoutTableDef& row,
                                  const UiRowLayout& layout, UiUsage& usage) {
  std::string text;
  {
    TextOut out(text);
    put_table(out, xbe, names, row, layout, usage);
  }
  return text;
}

bool cook_ui_layouts(const ExtractSource& source, const std::string& root, UiUsage& usage, FamilyManifest& manifest) {
  return cook_ui_layouts_from(ui_builtin_catalogue(), source, root, usage, manifest);
}

bool cook_ui_layouts_from(const UiCatalogue& catalogue, const ExtractSource& source, const std::string& root,
                          UiUsage& usage, FamilyManifest& manifest) {
  const std::map<std::string, UiRowLayout> layouts = ui_parse_row_layouts(catalogue.layouts);
  const UiPointerNames names = ui_pointer_names(catalogue, layouts);
  struct ScreenFile {
    std::string text;
    size_t tables = 0;
  };
  std::map<std::string, ScreenFile> files;
  static const UiRowLayout no_layout;
  for (const UiLayoutTableDef& row : catalogue.tables) {
    const std::vector<std::string_view> screens = words_of(row.screens);
    const std::string screen = screens.empty() ? std::string() : std::string(screens[0]);
    ScreenFile& f = files[screen];
    if (f.text.empty())
      f.text = ";; " + screen +
               ": the original's layout tables this screen's code reads, by decomp name (kg_extract ui family, "
               "docs/ui-assets.md).\n"
               ";; Positions are 640x480 pixels, colours ARGB, sprite ids are render registry rows "
               "(data/ui/images.sexp).\n";
    auto it = layouts.find(row.layout);
    TextOut out(f.text);
    put_table(out, source.xbe, names, row, it == layouts.end() ? no_layout : it->second, usage);
    ++f.tables;
  }
  for (const UiSpriteCodeUse& u : catalogue.sprite_code_uses)
    usage.add_sprite_user(u.sprite, u.screen, std::string("code:") + u.function);
  for (const UiSetLoaderUse& u : catalogue.set_loader_uses) usage.add_set_loader(u.asset, u.screen, u.function);
  size_t written = 0;
  for (const auto& [screen, f] : files) {
    const std::string path = "ui/layouts/" + screen + ".sexp";
    if (!extract_write_text_file(root, path, f.text)) {
      std::fprintf(stderr, "ui: can't write %s\n", (root + "/" + path).c_str());
      return false;
    }
    manifest.forms.push_back("(ui-layouts (screen " + screen + ") (file " + lsexp::sexp_quote_string(path) +
                             ") (tables " + std::to_string(f.tables) + "))");
    written += f.tables;
  }
  std::printf("ui: %zu layout tables in %zu screen files\n", written, files.size());
  return true;
}

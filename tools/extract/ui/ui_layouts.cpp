#include "tools/extract/ui/ui_layouts.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "framework/lsexp/sexp_fields.h"
#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/source/asset_walk.h"
#include "tools/extract/source/extract_source.h"

namespace {

constexpr size_t POINTED_TEXT_MAX = 4096;

// Appending into the text being built: the writer formats millions of
// elements, and temporaries would cost more than the reads.
// A number's text after an optional leading blank, in one append.
struct NumberText {
  char b[40];
  char* p;
  explicit NumberText(bool blank) : p(b) {
    if (blank) *p++ = ' ';
  }
  // A fixed-size append and a cut, not a copy call per number: no text here
  // is longer than kRun (a blank and "%.9g" of a float is 17 at most).
  static constexpr size_t kRun = 24;
  void done(std::string& out, char* end) const {
    const size_t at = out.size();
    out.append(b, kRun);
    out.resize(at + static_cast<size_t>(end - b));
  }
};

template <class T>
void append_int(std::string& out, T v, bool blank = false) {
  NumberText n(blank);
  n.done(out, std::to_chars(n.p, n.b + sizeof n.b, v).ptr);
}

void append_hex(std::string& out, uint32_t v, bool blank = false) {
  NumberText n(blank);
  *n.p++ = '0';
  *n.p++ = 'x';
  n.done(out, std::to_chars(n.p, n.b + sizeof n.b, v, 16).ptr);
}

// "%.9g" of the value widened to double.
void append_float(std::string& out, float f, bool blank = false) {
  NumberText n(blank);
  n.done(out, std::to_chars(n.p, n.b + sizeof n.b, static_cast<double>(f), std::chars_format::general, 9).ptr);
}

std::string hex(uint32_t v) {
  std::string s;
  append_hex(s, v);
  return s;
}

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

void append_pointer_name(std::string& out, const XbeImage& xbe, const UiPointerNames& names, char kind, uint32_t v) {
  if (v < xbe.base_address) return append_int(out, static_cast<int32_t>(v));
  const bool inside = in_section(xbe, v);
  if (kind == 's' && inside) {
    out += cook_ui_layout_text(xbe, v, POINTED_TEXT_MAX);
    return;
  }
  if (const UiConsoleSymbol* s = symbol_at(names.symbols, v)) {
    out += s->name;
    return;
  }
  if (const int32_t k = names.span_holding(v); k >= 0) {
    const UiTableSpan& span = names.spans[static_cast<size_t>(k)];
    out += span.table;
    out += '+';
    return append_hex(out, static_cast<uint32_t>(v - span.start));
  }
  if (inside) return append_hex(out, v);
  append_int(out, static_cast<int32_t>(v));
}

// The element's raw bits: from `stored` (the element's bytes, when the
// caller has its row in hand) or through the image's reads.
uint32_t element_bits(const XbeImage& xbe, const uint8_t* stored, uint32_t address, int32_t width) {
  if (stored != nullptr) {
    uint32_t v = 0;
    // Little-endian, as the console stored it; fixed sizes, so no copy call.
    if (width == 1) return stored[0];
    if (width == 2) {
      uint16_t h;
      std::memcpy(&h, stored, 2);
      return h;
    }
    std::memcpy(&v, stored, 4);
    return v;
  }
  return width == 1 ? xbe.read_u8(address) : width == 2 ? xbe.read_u16(address) : xbe.read_u32(address);
}

// One element, after a blank when `blank` is set.
void append_value(std::string& out, const XbeImage& xbe, const UiPointerNames& names, char kind, uint32_t address,
                  const uint8_t* stored = nullptr, bool blank = false) {
  if (kind == 'c' || kind == 'p' || kind == 's') {
    if (blank) out += ' ';
    if (kind == 'c')
      out += cook_ui_layout_text(xbe, address, 1);
    else
      append_pointer_name(out, xbe, names, kind, element_bits(xbe, stored, address, 4));
    return;
  }
  const uint32_t v = element_bits(xbe, stored, address, ui_field_kind_width(kind));
  switch (kind) {
    case 'B':
    case 'H':
    case 'u':
      return append_int(out, v, blank);
    case 'b':
      return append_int(out, static_cast<int8_t>(v), blank);
    case 'h':
    case 'R':
      return append_int(out, static_cast<int16_t>(v), blank);
    case 'x':
      return append_hex(out, v, blank);
    case 'f':
      return append_float(out, std::bit_cast<float>(v), blank);
    default:  // i, r and any unknown kind: a signed word
      return append_int(out, static_cast<int32_t>(v), blank);
  }
}

// The number after the dims text's first blank (all of it without one).
int32_t dims_columns(std::string_view dims) {
  const size_t blank = dims.find(' ');
  return number_in(blank == std::string_view::npos ? dims : dims.substr(blank + 1));
}

void append_values_body(std::string& t, const XbeImage& xbe, const UiPointerNames& names, const UiLayoutTableDef& row,
                        const UiRowLayout& layout) {
  const UiRowField& f = layout.fields[0];
  t += "\n  (values";
  for (int32_t i = 0; i < row.count; ++i) {
    t += row.count >= 17 && i % 16 == 0 ? "\n   " : " ";
    const uint32_t at =
        static_cast<uint32_t>(row.address + uint64_t(i) * uint32_t(layout.row_size) + uint32_t(f.offset));
    t += cook_ui_layout_value(xbe, names, f.kind, at);
  }
  t += "))\n";
}

void append_rows_body(std::string& t, const XbeImage& xbe, const UiPointerNames& names, const UiLayoutTableDef& row,
                      const UiRowLayout& layout, UiUsage& usage) {
  const std::vector<std::string_view> screens = words_of(row.screens);
  const int32_t columns = row.dims[0] != 0 ? dims_columns(row.dims) : 0;
  size_t elements = 0;
  for (const UiRowField& f : layout.fields) elements += f.kind == 'c' ? 1 : static_cast<size_t>(std::max(f.count, 0));
  t.reserve(t.size() + static_cast<size_t>(std::max(row.count, 0)) * (16 + layout.fields.size() * 8 + elements * 8));
  for (int32_t i = 0; i < row.count; ++i) {
    t += "\n  (row ";
    if (columns > 0) {
      append_int(t, i / columns);
      t += ' ';
      append_int(t, i % columns);
    } else {
      append_int(t, i);
    }
    const uint32_t at = static_cast<uint32_t>(row.address + uint64_t(i) * uint32_t(layout.row_size));
    // The row's bytes at once when one section stores them all.
    size_t run = 0;
    const uint8_t* stored = xbe.stored_run(at, run);
    if (run < static_cast<size_t>(std::max(layout.row_size, 0))) stored = nullptr;
    for (const UiRowField& f : layout.fields) {
      t += " (";
      t += f.name;
      const uint32_t first = at + static_cast<uint32_t>(f.offset);
      if (f.kind == 'c') {
        t += ' ';
        t += cook_ui_layout_text(xbe, first, static_cast<size_t>(std::max(f.count, 0)));
      } else {
        const uint32_t width = static_cast<uint32_t>(ui_field_kind_width(f.kind));
        for (int32_t e = 0; e < f.count; ++e) {
          const uint32_t in_row = static_cast<uint32_t>(f.offset) + static_cast<uint32_t>(e) * width;
          const uint32_t a = at + in_row;
          const bool inside = stored != nullptr && in_row + width <= static_cast<uint32_t>(layout.row_size);
          const uint8_t* bytes = inside ? stored + in_row : nullptr;
          append_value(t, xbe, names, f.kind, a, bytes, true);
          if (f.kind != 'r' && f.kind != 'R') continue;
          const uint32_t bits = element_bits(xbe, bytes, a, static_cast<int32_t>(width));
          const int32_t sprite = f.kind == 'r' ? static_cast<int32_t>(bits) : static_cast<int16_t>(bits);
          if (sprite < 0) continue;
          for (std::string_view screen : screens) usage.add_sprite_user(sprite, std::string(screen), row.table);
        }
      }
      t += ")";
    }
    t += ")";
  }
  t += ")\n";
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
  std::string out;
  append_value(out, xbe, names, kind, address);
  return out;
}

std::string write_ui_layout_table(const XbeImage& xbe, const UiPointerNames& names, const UiLayoutTableDef& row,
                                  const UiRowLayout& layout, UiUsage& usage) {
  std::string t = std::string("(table ") + row.table;
  if (row.decomp[0] != 0) t += std::string(" (decomp ") + row.decomp + ")";
  t += " (va " + hex(static_cast<uint32_t>(row.address)) + ")";
  t += std::string(" (layout ") + row.layout + ")";
  t += " (count " + std::to_string(row.count) + ")";
  t += std::string(" (decomp-file ") + row.decomp_file + ")";
  t += std::string(" (screen-by ") + row.screen_by + ")";
  if (row.dims[0] != 0) t += std::string(" (dims ") + row.dims + ")";
  const std::string_view screens = row.screens;
  const size_t blank = screens.find(' ');
  if (blank != std::string_view::npos) t += " (also-screens " + std::string(screens.substr(blank + 1)) + ")";
  if (row.readers[0] != 0) t += std::string("\n  (readers ") + row.readers + ")";
  if (layout.fields.size() == 1 && layout.fields[0].kind == 'c') {
    const size_t max = static_cast<size_t>(std::max(layout.fields[0].count, 0));
    t += "\n  (text " + cook_ui_layout_text(xbe, static_cast<uint32_t>(row.address), max) + "))\n";
  } else if (layout.fields.size() == 1 && layout.fields[0].name == "value") {
    append_values_body(t, xbe, names, row, layout);
  } else {
    append_rows_body(t, xbe, names, row, layout, usage);
  }
  return t;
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
    f.text += write_ui_layout_table(source.xbe, names, row, it == layouts.end() ? no_layout : it->second, usage);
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

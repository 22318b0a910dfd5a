/*
 * Parses layout files into tables, keeps them in the Ui's cache by file name, and answers lookups
 * by table and index. A lookup goes through find, which has layout_file load the file on first use
 * and then searches by name and, unless quiet, by address. Array reads start at the found table
 * and run on through the following ones while each address equals the end of the table before.
 * That depends on tables keeping their file order and on va, count and layout describing their
 * size in memory. Returned pointers reach into the cache and are not owned by the caller.
 */
#include "src/ui/layouts.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "framework/lsexp/sexp.h"
#include "src/ui/layouts_internal.h"
#include "src/ui/ui_kit.h"

using lsexp::SexpRef;

namespace {

bool is_string(SexpRef r) { return lsexp::sexp_kind(r) == lsexp::SEXP_STRING; }

std::string layouts_text_of(SexpRef r) { return std::string(lsexp::sexp_text(r)); }

// strtol in base 0, the value cut to 32 bits.
uint32_t base0_u32(SexpRef r) { return static_cast<uint32_t>(lsexp::sexp_base0_int(lsexp::sexp_text(r)).value); }
// Keeps the same 32 bits, so 0xFFFFFFFF reads as -1.
int32_t base0_i32(SexpRef r) { return static_cast<int32_t>(base0_u32(r)); }

// Value 0 of the row's (key v) sub-form, or none.
SexpRef field(SexpRef row, std::string_view key) { return lsexp::sexp_find_arg(row, key, 0); }

int32_t field_int(SexpRef row, std::string_view key, int32_t missing) {
  SexpRef v = field(row, key);
  // The fallback stands in only for an absent value; a value that is present is always converted.
  return lsexp::sexp_is_valid(v) ? base0_i32(v) : missing;
}

uint32_t field_uint(SexpRef row, std::string_view key) {
  SexpRef v = field(row, key);
  return lsexp::sexp_is_valid(v) ? base0_u32(v) : 0;
}

float field_float(SexpRef row, std::string_view key, float missing) {
  SexpRef v = field(row, key);
  // Text that doesn't begin with a number gives 0 here, not the fallback.
  return lsexp::sexp_is_valid(v) ? static_cast<float>(layout_read_number(lsexp::sexp_text(v))) : missing;
}

// compare cuts its range to the length of s, so a string shorter than the prefix is simply
// unequal.
bool starts_with(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

SpriteSlot read_slot(SexpRef row) {
  SpriteSlot s;
  s.sprite = field_int(row, "sprite", -1);
  s.x = field_float(row, "x", 0);
  s.y = field_float(row, "y", 0);
  s.blend = field_int(row, "blend", 0);
  s.color = field_uint(row, "color");
  s.z = field_float(row, "z", 0);
  s.flags = field_uint(row, "flags");
  return s;
}

TextLayer read_text_layer(const Ui& ui, SexpRef row) {
  TextLayer t;
  SexpRef lines = lsexp::sexp_find(row, "lines");
  int n = 0;
  // n moves only for strings, so other values leave no gap, and strings past the sixth are
  // ignored.
  for (SexpRef v = lsexp::sexp_arg(lines, 0); lsexp::sexp_is_valid(v) && n < 6; v = lsexp::sexp_next(v)) {
    if (!is_string(v)) continue;
    // Trailing -1 codes are removed below, so a blank line ends up empty and draw_message_box
    // skips it. It still uses its index, which keeps the lines after it in place.
    GlyphText g = talk_encode_text(ui.font, layouts_text_of(v));
    while (!g.empty() && g.back() == -1) g.pop_back();
    t.lines[n++] = std::move(g);
  }
  t.x = field_int(row, "x", 0);
  t.y = field_int(row, "y", 0);
  // columns is consulted only when the row has no text_layer.
  t.text_layer = lsexp::sexp_is_valid(field(row, "text_layer")) ? field_int(row, "text_layer", 0)
                                                                  : field_int(row, "columns", 0);
  t.size = field_int(row, "size", 18);
  t.step = field_int(row, "step", 18);
  t.color = field_uint(row, "color");
  t.style = field_int(row, "style", 0);
  t.blend = field_int(row, "blend", 0);
  t.cx = field_float(row, "cx", 320);
  t.cy = field_float(row, "cy", 240);
  t.sx = field_float(row, "sx", 0.1f);
  t.sy = field_float(row, "sy", 0.1f);
  // A nonzero done makes the box count as open from its first draw.
  t.done = field_int(row, "done", 0) != 0;
  return t;
}

// Fills two parallel lists: every value adds an entry to both, with 0 or an empty string on the
// side it doesn't belong to. A row with (a 5) (b "hi") gives the numbers 5, 0 and the strings "",
// "hi", so one index serves both.
void read_generic_row(LayoutTable& t, SexpRef row, bool words) {
  std::vector<double> nums;
  std::vector<std::string> strs;
  for (SexpRef sub = lsexp::sexp_arg(row, 0); lsexp::sexp_is_valid(sub); sub = lsexp::sexp_next(sub)) {
    if (!lsexp::sexp_is_list(sub)) continue;
    SexpRef first = lsexp::sexp_arg(sub, 0);
    for (SexpRef v = first; lsexp::sexp_is_valid(v); v = lsexp::sexp_next(v)) {
      std::string_view text = lsexp::sexp_text(v);
      bool whole = false;
      // Quoted text stays a string even when it looks like a number, and an atom such as 12px also
      // does, because the number must cover all of it.
      double d = is_string(v) || text.empty() ? 0 : layout_read_number(text, &whole);
      if (whole) {
        nums.push_back(d);
        strs.emplace_back();
      } else {
        nums.push_back(0);
        strs.emplace_back(text);
      }
    }
    if (words && lsexp::sexp_is_valid(first)) {
      std::string_view text = lsexp::sexp_text(first);
      // Word tables also collect the first value of each sub-form in one flat list. The number
      // reader would return 0 for a D_ name, so its hex digits are read here: D_80010000 becomes
      // 2147549184, which a double holds exactly.
      if (text.substr(0, 2) == "D_") {
        uint64_t a = 0;
        std::from_chars(text.data() + 2, text.data() + text.size(), a, 16);
        t.numbers.push_back(static_cast<double>(a));
      } else {
        t.numbers.push_back(layout_read_number(text));
      }
    }
  }
  t.row_numbers.push_back(std::move(nums));
  t.row_strings.push_back(std::move(strs));
}

LayoutTable read_table(const Ui& ui, SexpRef form) {
  LayoutTable t;
  t.name = layouts_text_of(lsexp::sexp_arg(form, 0));
  // First pass, for the head fields alone. A repeated field replaces the earlier one, which is why
  // layout is cleared before its words are joined.
  for (SexpRef sub = lsexp::sexp_arg(form, 1); lsexp::sexp_is_valid(sub); sub = lsexp::sexp_next(sub)) {
    SexpRef head = lsexp::sexp_head(sub);
    if (lsexp::sexp_atom_is(head, "va")) {
      t.va = base0_i32(lsexp::sexp_arg(sub, 0));
    } else if (lsexp::sexp_atom_is(head, "layout")) {
      // The writer leaves type names unquoted: "(layout unsigned short)".
      t.layout.clear();
      for (SexpRef v = lsexp::sexp_arg(sub, 0); lsexp::sexp_is_valid(v); v = lsexp::sexp_next(v)) {
        if (!t.layout.empty()) t.layout += ' ';
        t.layout += lsexp::sexp_text(v);
      }
    } else if (lsexp::sexp_atom_is(head, "count")) {
      t.count = base0_i32(lsexp::sexp_arg(sub, 0));
    }
  }
  // Values and rows after the head fields, so a layout written late still
  // decides how they read.
  bool slots = t.layout == "SpriteSlot", fonts = t.layout == "NumberFontEntry";
  bool boxes = starts_with(t.layout, "MsgBox"), words = starts_with(t.layout, "Words_");
  for (SexpRef sub = lsexp::sexp_arg(form, 1); lsexp::sexp_is_valid(sub); sub = lsexp::sexp_next(sub)) {
    SexpRef head = lsexp::sexp_head(sub);
    if (lsexp::sexp_atom_is(head, "values")) {
      for (SexpRef v = lsexp::sexp_arg(sub, 0); lsexp::sexp_is_valid(v); v = lsexp::sexp_next(v)) {
        // Quoted values go to strings whatever the layout. In a string table any other value adds
        // an empty string, so later entries keep their index; in a pointer table the atom's own
        // text is kept.
        if (is_string(v))
          t.strings.push_back(layouts_text_of(v));
        else if (t.layout == "string")
          t.strings.emplace_back();
        else if (t.layout == "pointer")
          t.strings.push_back(layouts_text_of(v));
        else
          t.numbers.push_back(layout_read_number(lsexp::sexp_text(v)));
      }
    } else if (lsexp::sexp_atom_is(head, "row")) {
      if (slots)
        t.sprite_slots.push_back(read_slot(sub));
      else if (boxes)
        t.text_layers.push_back(read_text_layer(ui, sub));
      else if (fonts)
        t.number_fonts.push_back({field_int(sub, "sprite", -1), field_int(sub, "advance", 0)});
      else
        read_generic_row(t, sub, words);
    }
  }
  return t;
}

// Going through unsigned keeps addresses from 0x80000000 up positive when they are widened to 64
// bits; va itself is negative there.
uint32_t address(const LayoutTable& t) { return static_cast<uint32_t>(t.va); }

int64_t element_size(const LayoutTable& t) {
  if (t.layout == "short" || t.layout == "unsigned short") return 2;
  if (t.layout == "int" || t.layout == "float" || t.layout == "string" || t.layout == "pointer") return 4;
  // Row size from the words read: 12 numbers in 3 rows give 4 * 12 / 3 = 16 bytes. The count test
  // also prevents a division by zero.
  if (starts_with(t.layout, "Words_") && t.count > 0) return 4 * static_cast<int64_t>(t.numbers.size()) / t.count;
  // With size 0 the computed end equals the table's own start, so a read across tables normally
  // stops after it.
  return 0;
}

int64_t end_address(const LayoutTable& t, int64_t size) {
  return static_cast<int64_t>(address(t)) + size * static_cast<int64_t>(t.count);
}

// Index of the named table in its file, or -1 (with the line unless quiet).
const LayoutTable* find(Ui& ui, const std::string& file, const std::string& table, size_t* index, bool quiet) {
  const std::vector<LayoutTable>& tables = ui.layout_file(file);
  for (size_t i = 0; i < tables.size(); ++i)
    if (tables[i].name == table) {
      if (index) *index = i;
      return &tables[i];
    }
  // Runs only after no name matched. A quiet search skips this address lookup as well as the
  // message.
  if (!quiet && table.size() == 10 && starts_with(table, "D_")) {
    uint32_t a = 0;
    const char* b = table.data() + 2;
    auto r = std::from_chars(b, table.data() + table.size(), a, 16);
    // Both tests are needed, since from_chars also succeeds on a leading part, as with D_8001zzzz.
    if (r.ec == std::errc() && r.ptr == table.data() + table.size())
      for (size_t i = 0; i < tables.size(); ++i)
        if (address(tables[i]) == a) {
          if (index) *index = i;
          return &tables[i];
        }
  }
  if (!quiet) ui_tell_once(ui, "ui: no table " + table + " in layouts/" + file + ".sexp");
  return nullptr;
}

}  // namespace

double layout_read_number(std::string_view text, bool* whole) {
  if (whole) *whole = false;
  size_t i = 0;
  bool negative = false;
  // The sign is taken by hand because from_chars accepts no plus, and a minus may stand before 0x.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const char* end = text.data() + text.size();
  double v = 0;
  std::from_chars_result r{};
  if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    // from_chars wants hex digits without their prefix, so reading starts behind it: 0x1F gives
    // 31.
    const char* b = text.data() + i + 2;
    r = std::from_chars(b, end, v, std::chars_format::hex);
    if (r.ec == std::errc::invalid_argument) {  // "0x" alone reads as the 0
      v = 0;
      r.ptr = text.data() + i + 1;
      r.ec = std::errc();
    }
  } else {
    // Only digits or a point may start a number: no "inf" or "nan".
    if (i >= text.size() || !((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) return 0;
    r = std::from_chars(text.data() + i, end, v, std::chars_format::general);
  }
  // Reached by a lone point, for example, which passes the first-character test but holds no
  // digits.
  if (r.ec == std::errc::invalid_argument) return 0;
  if (r.ec == std::errc::result_out_of_range) {
    // strtod's answer for the same digits: infinity past the range, 0 below it.
    std::string digits(text.data() + i, r.ptr);
    // from_chars leaves v untouched when out of range. The copied text starts at i, so a 0x prefix
    // is included and strtod reads it as hex too.
    v = std::strtod(digits.c_str(), nullptr);
  }
  // For 12px the value is 12 but whole is false, because reading stopped before the end.
  if (whole) *whole = r.ptr == end;
  return negative ? -v : v;
}

std::vector<LayoutTable> layout_tables_read(const Ui& ui, const lsexp::SexpDocument& doc) {
  std::vector<LayoutTable> tables;
  for (size_t i = 0; i < lsexp::sexp_doc_size(doc); ++i) {
    SexpRef form = lsexp::sexp_doc_form(doc, i);
    // Other top-level forms are skipped. File order is kept, and the reads across adjacent tables
    // depend on it.
    if (lsexp::sexp_atom_is(lsexp::sexp_head(form), "table")) tables.push_back(read_table(ui, form));
  }
  return tables;
}

const std::vector<LayoutTable>& Ui::layout_file(const std::string& name) {
  auto it = layout_cache.find(name);
  if (it != layout_cache.end()) return it->second;
  // The entry is made before reading, so a file that fails stays cached as an empty list and isn't
  // read again on each lookup.
  std::vector<LayoutTable>& tables = layout_cache[name];
  lsexp::SexpDocument doc;
  if (!ui_read_packed_file_told(*this, "ui/layouts/" + name + ".sexp", doc)) return tables;
  tables = layout_tables_read(*this, doc);
  return tables;
}

const LayoutTable* ui_find_table(Ui& ui, const std::string& file, const std::string& table) {
  return find(ui, file, table, nullptr, false);
}

void ui_table_values(std::vector<double>& out, Ui& ui, const std::string& file, const std::string& table, int32_t n) {
  out.clear();
  size_t first = 0;
  size_t want = static_cast<size_t>(std::max(n, 0));
  // find has already loaded the file, so layout_file below returns the same cached vector that the
  // index belongs to.
  if (find(ui, file, table, &first, false)) {
    const std::vector<LayoutTable>& tables = ui.layout_file(file);
    int64_t expected = 0;
    for (size_t i = first; i < tables.size() && out.size() < want; ++i) {
      const LayoutTable& t = tables[i];
      // expected is 0 for the first table, which is therefore accepted. After a short table at
      // 0x1000 with count 4, the next must be at 0x1008.
      if (expected != 0 && static_cast<int64_t>(address(t)) != expected) break;
      out.insert(out.end(), t.numbers.begin(), t.numbers.end());
      expected = end_address(t, element_size(t));
    }
  }
  // Whole tables were appended, so two of 4 numbers read for n = 6 are cut from 8 to 6. A short or
  // missing table is padded with zeros.
  out.resize(want, 0.0);
}

void ui_table_strings(std::vector<std::string>& out, Ui& ui, const std::string& file, const std::string& table,
                      int32_t n, int32_t skip) {
  out.clear();
  size_t first = 0;
  size_t keep = static_cast<size_t>(std::max(n, 0)), drop = static_cast<size_t>(std::max(skip, 0));
  if (find(ui, file, table, &first, false)) {
    const std::vector<LayoutTable>& tables = ui.layout_file(file);
    int64_t expected = 0;
    for (size_t i = first; i < tables.size() && out.size() < keep + drop; ++i) {
      const LayoutTable& t = tables[i];
      // Strings are read only from string tables, so even a first table of another layout yields
      // just empty entries.
      if (t.layout != "string") break;
      if (expected != 0 && static_cast<int64_t>(address(t)) != expected) break;
      out.insert(out.end(), t.strings.begin(), t.strings.end());
      expected = end_address(t, 4);
    }
  }
  // For n = 2 and skip = 3 the list is made exactly 5 long and then loses its first 3. Padding
  // first keeps the erase in range when fewer strings were found.
  out.resize(keep + drop);
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(drop));
}

void ui_table_string(std::string& out, Ui& ui, const std::string& file, const std::string& table, int32_t i) {
  out.clear();
  const LayoutTable* t = ui_find_table(ui, file, table);
  if (t && i >= 0 && static_cast<size_t>(i) < t->strings.size()) out = t->strings[static_cast<size_t>(i)];
}

int32_t ui_table_int(Ui& ui, const std::string& file, const std::string& table, int32_t i, int32_t fallback) {
  const LayoutTable* t = ui_find_table(ui, file, table);
  if (!t || i < 0 || static_cast<size_t>(i) >= t->numbers.size()) return fallback;
  double v = t->numbers[static_cast<size_t>(i)];
  // Only NaN differs from itself. It would pass through clamp unchanged and reach the cast.
  if (v != v) return 0;
  // Truncated, held to the 32-bit range (a cast past it is undefined).
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

const SpriteSlot* ui_table_sprite(Ui& ui, const std::string& file, const std::string& table, int32_t i) {
  const LayoutTable* t = ui_find_table(ui, file, table);
  if (!t || i < 0 || static_cast<size_t>(i) >= t->sprite_slots.size()) return nullptr;
  return &t->sprite_slots[static_cast<size_t>(i)];
}

const TextLayer* ui_table_text_layer(Ui& ui, const std::string& file, const std::string& table, int32_t i) {
  const LayoutTable* t = ui_find_table(ui, file, table);
  if (!t || i < 0 || static_cast<size_t>(i) >= t->text_layers.size()) return nullptr;
  // Points into the cached table, so a caller that animates the row needs its own copy, as
  // ui_message_box_from_table makes.
  return &t->text_layers[static_cast<size_t>(i)];
}

void ui_table_slots(std::vector<SpriteSlot>& out, Ui& ui, const std::string& file, const std::string& table) {
  out.clear();
  size_t first = 0;
  // Quiet, so an absent table gives an empty list without a message, and only an exact name
  // matches.
  if (!find(ui, file, table, &first, true)) return;
  const std::vector<LayoutTable>& tables = ui.layout_file(file);
  int64_t expected = 0;
  for (size_t i = first; i < tables.size(); ++i) {
    const LayoutTable& t = tables[i];
    if (t.layout != "SpriteSlot") break;
    if (i != first && static_cast<int64_t>(address(t)) != expected) break;
    out.insert(out.end(), t.sprite_slots.begin(), t.sprite_slots.end());
    // A row is seven four-byte fields, 28 bytes, and the rows read are counted rather than the
    // count field. Three rows at 0x1000 put the next table at 0x1054.
    expected = static_cast<int64_t>(address(t)) + 28 * static_cast<int64_t>(t.sprite_slots.size());
  }
}

void ui_draw_entry_moved(Ui& ui, SpriteSlot& slot, float dx, float dy) {
  // The offset stays in slot, so repeated calls on the same object add up.
  slot.x += dx;
  slot.y += dy;
  ui.draw_sprite_entry(slot);
}

/*
 * Finds the game's texts by number and draws dates, clock times and play times as digit groups.
 * Lookups share one process-wide map, which the first of them fills from the packed string table
 * and later ones only read. The date, clock and frame-count functions split their value into three
 * numbers and hand them to one shared routine, which asks the number-font table for glyph widths
 * and the separator's picture.
 */
#include "src/story/town_text.h"

#include <charconv>
#include <map>

#include "framework/lsexp/sexp.h"
#include "src/story/town_text_internal.h"
#include "src/ui/menu_anims.h"
#include "src/ui/ui_kit.h"

namespace {

struct GameTextMap {
  bool attempted = false;
  std::map<uint32_t, std::string> texts;
};

GameTextMap& game_text_map() {
  static GameTextMap map;  // made once, thread-safely, on first use
  return map;
}

// Hexadecimal digits, with an optional "0x"; 0 when none read.
uint32_t hex_of(std::string_view s) {
  // Parsing stops at the first character that is not a hex digit, so "0x1F" gives 31 and "1Fz"
  // does too. A value too big for 32 bits leaves v at 0.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  uint32_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v, 16);
  return v;
}

void fill(Ui& ui, GameTextMap& m) {
  // Set before the read, so a missing or unreadable file is not tried again at every lookup.
  m.attempted = true;
  const std::string name = "text/strings.sexp";
  // A folder without the file is told nothing; the pack lookup would log it.
  if (!ui.file_packs.count(name)) return;
  lsexp::SexpDocument doc;
  std::string error;
  if (ui_read_packed_file(ui, name, doc, error)) town_game_text_read(m.texts, doc);
}

}  // namespace

void town_game_text_read(std::map<uint32_t, std::string>& texts, const lsexp::SexpDocument& doc) {
  for (size_t i = 0; i < lsexp::sexp_doc_size(doc); ++i) {
    lsexp::SexpRef f = lsexp::sexp_doc_form(doc, i);
    if (!lsexp::sexp_is_list(f) || lsexp::sexp_child_count(f) < 4) continue;
    std::string_view key = lsexp::sexp_text(lsexp::sexp_child(f, 1));
    std::string text(lsexp::sexp_text(lsexp::sexp_child(f, 2)));
    // emplace leaves an existing entry alone, so a repeated "str." id keeps its earlier text,
    // while the data addresses below overwrite theirs.
    if (key.substr(0, 4) == "str.") texts.emplace(hex_of(key.substr(4)), text);
    lsexp::SexpRef used = lsexp::sexp_child(f, 3);
    if (!lsexp::sexp_is_list(used)) continue;
    for (lsexp::SexpRef u = lsexp::sexp_child(used, 0); lsexp::sexp_is_valid(u); u = lsexp::sexp_next(u))
      if (lsexp::sexp_is_list(u) && lsexp::sexp_atom_is(lsexp::sexp_head(u), "data"))
        texts[hex_of(lsexp::sexp_text(lsexp::sexp_arg(u, 0)))] = text;
  }
}

std::string town_game_text(Ui& ui, uint32_t id) {
  GameTextMap& m = game_text_map();
  if (!m.attempted) fill(ui, m);
  auto it = m.texts.find(id);
  return it == m.texts.end() ? std::string() : it->second;
}

void ui_text_by_id(std::string& out, Ui& ui, uint32_t id) { out = town_game_text(ui, id); }

bool town_number_glyph(Ui& ui, int32_t font, int32_t glyph, int32_t& image, int32_t& width) {
  // Sixteen rows a font: font 4, glyph 14 is row 4 x 16 + 14 = 78. A negative glyph makes the row
  // negative, which the check below turns away.
  const int64_t row = static_cast<int64_t>(glyph) | (static_cast<int64_t>(font) << 4);
  const LayoutTable* t = ui_find_table(ui, "font", "number_fonts");
  if (t && row >= 0 && static_cast<int64_t>(t->number_fonts.size()) > row) {
    image = t->number_fonts[static_cast<size_t>(row)].sprite;
    width = t->number_fonts[static_cast<size_t>(row)].advance;
    return true;
  }
  // Used when the table is absent or too short for the row: digit 7 is image 2289. Separators have
  // no such fallback.
  if (font == 4 && glyph >= 0 && glyph <= 9) {
    image = 2282 + glyph;
    width = 28;
    return true;
  }
  return false;
}

void town_draw_digit_groups(Ui& ui, const int64_t values[3], const int32_t counts[3], int32_t separator, float x,
                            float y, uint32_t layer, uint32_t colour, int32_t font) {
  int32_t image = 0, w = 0;
  // The width of glyph 0 stands for every digit when stepping past a group. With no such glyph the
  // step is 0.
  if (!town_number_glyph(ui, font, 0, image, w)) w = 0;
  for (int i = 0; i < 3; ++i) {
    ui.draw_number_at(kNumberZeroPad, values[i], x, y, layer, colour, counts[i], 1, font);
    if (i == 2) break;
    x += static_cast<float>(w) * static_cast<float>(counts[i]);
    int32_t sep = 0, sep_w = 0;
    // Without a separator glyph x stays put, so the next group follows the digits directly: with
    // font 4's own digits, a month starts 4 x 28 = 112 pixels after its year.
    if (town_number_glyph(ui, font, separator, sep, sep_w)) {
      ui_draw_sprite(ui, sep, x, y, layer, colour, 0, 1);
      x += static_cast<float>(sep_w);
    }
  }
}

void town_draw_date(Ui& ui, int32_t year, int32_t month, int32_t day, float x, float y, uint32_t layer,
                    uint32_t colour, int32_t font) {
  const int64_t v[3] = {year, month, day};
  const int32_t n[3] = {4, 2, 2};
  town_draw_digit_groups(ui, v, n, 14, x, y, layer, colour, font);
}

void town_draw_clock_time(Ui& ui, int32_t hour, int32_t minute, int32_t second, float x, float y, uint32_t layer,
                          uint32_t colour, int32_t font) {
  const int64_t v[3] = {hour, minute, second};
  const int32_t n[3] = {2, 2, 2};
  town_draw_digit_groups(ui, v, n, 15, x, y, layer, colour, font);
}

void town_draw_frames_clock(Ui& ui, int64_t frames, float x, float y, uint32_t layer, uint32_t colour, int32_t font) {
  const int64_t hours = frames / 216000;
  // Minutes and seconds are what is left after the larger units: 225000 frames are 1 hour, 62 - 60
  // = 2 minutes and 3750 - 3720 = 30 seconds.
  const int64_t v[3] = {hours, frames / 3600 - hours * 60, frames / 60 - (frames / 3600) * 60};
  const int32_t n[3] = {2, 2, 2};
  town_draw_digit_groups(ui, v, n, 15, x, y, layer, colour, font);
}

void town_text_glyph_line(GlyphText& out, const Ui& ui, const std::string& text) {
  ui_text_to_glyphs(out, ui, text);
  out.push_back(kGlyphEnd);
}

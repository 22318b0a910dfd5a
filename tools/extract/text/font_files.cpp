/*
 * Builds the font's picture and glyph map and records them in the manifest. The work is split so
 * that its halves don't wait for each other: cook_text_read_font_atlas parses and encodes the
 * atlas without the glyph table, and cook_text_font_glyph_lines makes the map's lines without the
 * atlas. cook_text_write_font brings them together, adding the header, which needs both the table
 * and the atlas's size. The lines and the header must come from the same table.
 */
#include "tools/extract/text/font_files.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "framework/lsexp/sexp_fields.h"
#include "tools/extract/png_writer/png_writer.h"
#include "tools/extract/text/cp932_text.h"

namespace {

// This is a printf format: %d takes table.named, and a percent sign meant as text must be doubled,
// as in g %% 28.
constexpr const char* kHeader =
    ";; The event and UI font (docs/text-and-scripts.md). Glyph g sits in cell\n"
    ";; ((g %% 28) * 18, (g / 28) * 18) of font.png (wide_glyph_rect, 0xBE9AC). sjis is the glyph's pair in\n"
    ";; font_sjis_order (0x27DE38), which turns table text into glyphs. The character comes from\n"
    ";; font_unicode_order (0x27F030) for glyphs below %d, from CP932 for the rest (marked cp932).\n"
    ";; left and advance come from glyph_widths (0x1C3FB0) for glyphs below 0x184, the rest are 0 and 18;\n"
    ";; wide_text_draw starts a glyph left texels into its cell and moves on by advance.\n";

// Numbers and quoted texts written in place into a line's room: printf, and
// then a string a piece, were most of the map's time.
char* put_number(char* p, int32_t v, int base = 10) { return std::to_chars(p, p + 16, v, base).ptr; }

// Accepts char arrays only, so the length is known at compile time, and leaves out the closing
// NUL. Neither this nor put_number checks the room left in the line; the caller provides it.
template <size_t N>
char* put_text(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}

// The map's lines before the glyphs': the comment and the atlas line.
std::string font_map_header(const FontGlyphTable& table, int32_t width, int32_t height) {
  // A text longer than the buffer would be cut, not overrun it. text holds its own copy before buf
  // is filled again.
  char buf[1024];
  std::snprintf(buf, sizeof buf, kHeader, table.named);
  std::string text = buf;
  std::snprintf(buf, sizeof buf, "(atlas (file \"font.png\") (size %d %d) (cell %d) (per-row %d) (asset %d))\n", width,
                height, GLYPH_CELL, FONT_CELLS_PER_ROW, FONT_ATLAS_ASSET);
  return text + buf;
}

}  // namespace

std::string cook_text_font_map(const FontGlyphTable& table, int32_t width, int32_t height) {
  return font_map_header(table, width, height) + cook_text_font_glyph_lines(table);
}

std::string cook_text_font_glyph_lines(const FontGlyphTable& table) {
  std::string text;
  // A cursor into table.disagreeing, which read_font_glyph_order fills in rising glyph order. One
  // comparison per glyph is enough only because of that order; an entry out of place would block
  // those after it.
  size_t next_disagreeing = 0;
  text.reserve(table.glyphs.size() * 80);
  // The longest line less its text: six numbers of at most 11 characters
  // and the words around them.
  constexpr size_t kLineRoom = 160;
  for (size_t g = 0; g < table.glyphs.size(); ++g) {
    const FontGlyph& glyph = table.glyphs[g];
    const int32_t n = static_cast<int32_t>(g);
    const size_t at = text.size();
    // The line gets its largest size first and is cut to what was used at the end. The fixed words
    // take 55 characters, six numbers at most 66 and the quotes 2, so 123 of kLineRoom; doubling
    // the text's size leaves room for escapes. p is taken after the resize, which may move the
    // buffer.
    text.resize(at + kLineRoom + 2 * glyph.text.size());
    char* p = text.data() + at;
    p = put_text(p, "(glyph ");
    p = put_number(p, n);
    *p++ = ' ';
    p = lsexp::sexp_quote_into(p, glyph.text);
    p = put_text(p, " (sjis 0x");
    p = put_number(p, glyph.sjis, 16);
    p = put_text(p, ") (cell ");
    // Glyph 30 has 30 % 28 = 2 and 30 / 28 = 1, which with cells of 18 texels gives (cell 36 18).
    p = put_number(p, n % FONT_CELLS_PER_ROW * GLYPH_CELL);
    *p++ = ' ';
    p = put_number(p, n / FONT_CELLS_PER_ROW * GLYPH_CELL);
    p = put_text(p, ") (left ");
    p = put_number(p, glyph.left);
    p = put_text(p, ") (advance ");
    p = put_number(p, glyph.advance);
    p = glyph.cp932 ? put_text(p, ") (cp932))") : put_text(p, "))");
    text.resize(static_cast<size_t>(p - text.data()));
    if (next_disagreeing < table.disagreeing.size() && table.disagreeing[next_disagreeing] == n) {
      ++next_disagreeing;
      const std::string reading = sjis_code_to_utf8(glyph.sjis);
      text += " ; CP932 reads this pair as " + (reading.empty() ? std::string("nothing (unassigned)") : reading);
    }
    text += '\n';
  }
  return text;
}

std::string cook_text_font_form(const ExtractSource& source, const FontGlyphTable& table) {
  char buf[256];
  // buf starts with the parenthesis that closes (source ...), opened in the return below. The
  // source's name stays out of buf, so its length can't cut off the rest.
  std::snprintf(buf, sizeof buf,
                ") (file \"text/font.png\") (map \"text/font.sexp\") (glyphs %zu) (xbe font_sjis_order 0x%x) "
                "(xbe font_unicode_order 0x%x) (xbe glyph_widths 0x%x))",
                table.glyphs.size(), FONT_SJIS_ORDER_ADDRESS, FONT_UNICODE_ORDER_ADDRESS, GLYPH_WIDTHS_ADDRESS);
  return "(font (asset " + std::to_string(FONT_ATLAS_ASSET) + ") (source " +
         lsexp::sexp_quote_string(import_asset_source(source, FONT_ATLAS_ASSET)) + buf;
}

FontAtlasSheet cook_text_read_font_atlas(const ExtractSource& source) {
  FontAtlasSheet atlas;
  const std::vector<uint8_t> bytes = import_read_asset(source, FONT_ATLAS_ASSET);
  if (bytes.empty()) {
    atlas.why = "unreadable";
    return atlas;
  }
  atlas.textures = cook_texture_parse_set(bytes, atlas.why);
  if (!atlas.textures.empty()) {
    const DecodedTexture& sheet = atlas.textures.front();
    atlas.encoded = cook_texture_encode_png(sheet.width, sheet.height, sheet.pixels, atlas.png);
  }
  return atlas;
}

bool cook_text_write_font(const ExtractSource& source, const std::string& text_folder, const FontGlyphTable& table,
                          const FontAtlasSheet& atlas, const std::string& glyph_lines, FamilyManifest& manifest) {
  // Must come before front(), which is undefined on an empty vector.
  if (atlas.textures.empty()) {
    std::fprintf(stderr, "text: the font atlas (asset %d): %s\n", FONT_ATLAS_ASSET, atlas.why.c_str());
    return false;
  }
  const DecodedTexture& sheet = atlas.textures.front();
  if (!atlas.encoded || !cook_texture_write_png_file(text_folder + "/font.png", atlas.png)) {
    std::fprintf(stderr, "text: can't write %s/font.png\n", text_folder.c_str());
    return false;
  }
  if (!cook_text_write_file(text_folder + "/font.sexp", font_map_header(table, sheet.width, sheet.height), glyph_lines))
    return false;
  // Added last, so the manifest gets no font form unless both files were written.
  manifest.forms.push_back(cook_text_font_form(source, table));
  return true;
}

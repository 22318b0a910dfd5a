// The console font as text/font.png (the first texture of asset 1684, 28
// cells of 18 x 18 texels a row) and text/font.sexp, the glyph map that the
// talk font loader and the parts catalogue read: the atlas line, then one
// line per glyph with its character, Shift-JIS pair, cell and widths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/source/extract_source.h"
#include "tools/extract/text/glyph_table.h"
#include "tools/extract/textures/texture_set.h"

inline constexpr int32_t FONT_ATLAS_ASSET = 1684;
inline constexpr int32_t FONT_CELLS_PER_ROW = 28;

// The whole text of font.sexp for an atlas of width x height texels.
std::string cook_text_font_map(const FontGlyphTable& table, int32_t width, int32_t height);
// Its lines after the atlas line, one per glyph: nearly all of it, and
// needing nothing of the atlas.
std::string cook_text_font_glyph_lines(const FontGlyphTable& table);
// The manifest's font form.
std::string cook_text_font_form(const ExtractSource& source, const FontGlyphTable& table);
// The atlas's first texture from asset 1684, read without the glyph table;
// why holds "unreadable" or the parser's text when there is none. The first
// texture is encoded as font.png's bytes here too (encoded false when that
// fails), so that the glyph table's reading is not waited for first. (Not
// "FontAtlas": the talk text's type of that name lives in the same programs.)
struct FontAtlasSheet {
  std::vector<DecodedTexture> textures;
  std::string why;
  std::vector<uint8_t> png;
  bool encoded = false;
};
FontAtlasSheet cook_text_read_font_atlas(const ExtractSource& source);
// font.png, font.sexp (glyph_lines being cook_text_font_glyph_lines' of the
// table) and the font form, in that order. Prints "text: the font atlas
// (asset 1684): <why>" or "text: can't write <folder>/font.png" and fails; a
// font.sexp that can't be written fails without a line.
bool cook_text_write_font(const ExtractSource& source, const std::string& text_folder, const FontGlyphTable& table,
                          const FontAtlasSheet& atlas, const std::string& glyph_lines, FamilyManifest& manifest);

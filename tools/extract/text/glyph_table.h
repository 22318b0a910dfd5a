// The console font's glyph table and the console's glyph text, shared by the
// text and scripts families.
//
// The console draws event and UI text with one bitmap font of 2297
// double-byte glyphs (18 x 18 texel cells). Three executable tables describe
// it (virtual addresses):
//   0x27DE38  font_sjis_order: 2297 Shift-JIS codes, big-endian, the code of
//             each glyph (table text becomes glyphs through it)
//   0x27F030  font_unicode_order: little-endian basic-plane characters of the
//             first glyphs, ended by 0
//   0x1C3FB0  glyph_widths: 388 two-byte entries, left offset then advance,
//             both signed, in texels; later glyphs draw at 0 and 18
// Event scripts hold no Shift-JIS: their text is 16-bit glyph numbers with
// negative markup codes (-1 ends a string in the executable), turned into
// UTF-8 here with {...} escapes that the talk-text encoder reads back.
//
// Built once per family run on the setup worker and only read afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/extract/source/xbe_image.h"

inline constexpr int32_t FONT_GLYPHS = 2297;
inline constexpr uint32_t FONT_SJIS_ORDER_ADDRESS = 0x27DE38;
inline constexpr uint32_t FONT_UNICODE_ORDER_ADDRESS = 0x27F030;
inline constexpr uint32_t GLYPH_WIDTHS_ADDRESS = 0x1C3FB0;
inline constexpr int32_t GLYPH_WIDTH_ENTRIES = 0x184;
inline constexpr int32_t GLYPH_CELL = 18;  // texels a side
inline constexpr int32_t GLYPH_DEFAULT_ADVANCE = 18;
// U+3000: a furigana reading of only this is no reading.
inline constexpr const char* IDEOGRAPHIC_SPACE_UTF8 = "\xe3\x80\x80";
// A glyph string longer than this (without its end) reads as empty.
inline constexpr size_t GLYPH_STRING_MAX_CODES = 8191;

struct FontGlyph {
  uint16_t sjis = 0;   // from font_sjis_order
  std::string text;    // the one character it draws, UTF-8
  bool cp932 = false;  // text from code page 932, not from font_unicode_order
  int32_t left = 0;
  int32_t advance = GLYPH_DEFAULT_ADVANCE;
};

// Shift-JIS code -> glyph number, open addressing over a power-of-two
// table: the font's 2,297 codes went into a node map at a heap allocation
// each, most of the glyph table's making, and every string pair looks one up.
class GlyphCodeMap {
 public:
  void reserve(size_t count);
  // Keeps the glyph already there for a repeated code; false then.
  bool emplace(uint16_t code, int32_t glyph);
  // The glyph holding code, or nullptr.
  const int32_t* find(uint16_t code) const;
  // Throws std::out_of_range for a code no glyph holds.
  int32_t at(uint16_t code) const;
  size_t size() const { return size_; }

 private:
  struct Slot {
    uint16_t code = 0;
    int32_t glyph = -1;  // -1: empty
  };
  // The product's high bits: codes that differ only in their lead byte
  // would share the low ones.
  size_t slot_of(uint16_t code) const { return (code * uint32_t{0x9E3779B1}) >> shift_; }
  void grow(size_t slots);
  std::vector<Slot> slots_;
  size_t size_ = 0;
  int shift_ = 32;
};

struct FontGlyphTable {
  std::vector<FontGlyph> glyphs;     // by glyph number
  GlyphCodeMap codes;                // code -> lowest glyph number holding it
  int32_t named = 0;                 // glyphs that font_unicode_order names
  std::vector<int32_t> disagreeing;  // named glyphs code page 932 reads otherwise, ascending
};

// Console glyph codes: 0 and up glyph numbers, negative ones markup.
using GlyphCodes = std::vector<int16_t>;

// Fills table from the executable. Errors: "font_sjis_order is in no
// section", "glyph N has no Unicode and no CP932 decoding" (an unnamed glyph
// that code page 932 can't read either; the table is then partly filled).
bool read_font_glyph_order(const XbeImage& xbe, FontGlyphTable& table, std::string& error);
// The codes from address up to its -1 (left out); empty for an address in no
// section and for a string of more than GLYPH_STRING_MAX_CODES codes.
GlyphCodes cook_text_read_glyph_codes(const XbeImage& xbe, uint32_t address);
// Glyph texts, with escapes for markup: -2 a newline, -3 {mark-reset},
// -4 {press}, -5 {player}, -6 {chip}, -7 {speaker-a}, -8 {speaker-b}, -9 {c},
// -10..-18 {c:AARRGGBB} of the palette colour, other negatives {ctl:N},
// glyphs past the font {glyph:N}.
std::string cook_text_glyphs_to_utf8(const FontGlyphTable& table, const GlyphCodes& codes);
// Plain ASCII for a one-line comment: full-width U+FF01..U+FF5E to ASCII,
// U+3000 to a space, U+2019 to an apostrophe, a newline to " / ".
std::string cook_text_fold_to_ascii(const std::string& utf8);

// Writes text to path as it is (binary, created or truncated, no temporary
// name): the one file writer of the text and scripts families. True when
// every byte is written and the file closes cleanly.
bool cook_text_write_file(const std::string& path, const std::string& text);
// The same with the text in two runs, head first: no copy of both joined.
bool cook_text_write_file(const std::string& path, std::string_view head, std::string_view text);
// The same into a file just made empty by the caller, opened without
// truncating: ext4 writes out a file truncated on open as soon as it closes.
bool cook_text_write_made_file(const std::string& path, const std::string& text);
// The same into a file the caller opened for writing; closes fd.
bool cook_text_write_open_file(int fd, const std::string& text);

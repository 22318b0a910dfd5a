// Every displayable Shift-JIS string of the executable, as the text family
// writes them to text/tables.sexp and text/strings.sexp.
//
// Table strings: 19 built-in tables (tournaments, parts, names, help, save
// dialogs, songs ...) by row and field, keyed "<table>.<row>.<field>".
// Loose strings: every other aligned run of double-byte characters in
// .rdata and .data that a data word or an instruction operand points at (or
// that looks like a whole string on its own), keyed "str.%06x" by address.
//
// The console draws such text two bytes at a time through the font's code
// table (font_sjis_order), a pair the font lacks as a blank: texts convert
// through the font first, then code page 932, and count the blank pairs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/extract/text/glyph_table.h"

struct XbeTextString {
  std::string key;    // "<table>.<row>.<field>", or "str.%06x"
  std::string table;  // empty for a loose string
  uint32_t address = 0;
  std::string text;                  // UTF-8
  int32_t missing = 0;               // byte pairs that are no code of the font
  std::vector<std::string> used_by;  // loose strings: (data 0x..) and (code 0x..)
};

// Table strings, then loose strings. False with "the XBE has no .rdata or
// .data" (tested before anything is collected).
bool extract_xbe_strings(const XbeImage& xbe, const FontGlyphTable& font, std::vector<XbeTextString>& out,
                         std::string& error, int32_t threads = 1);
// The same with the glyph table asked for only once the strings and the
// pointers to them are found (so it may be read meanwhile): font() gives it,
// or null to end here with false (error untouched).
bool extract_xbe_strings_then(const XbeImage& xbe, const std::function<const FontGlyphTable*()>& font,
                              std::vector<XbeTextString>& out, std::string& error, int32_t threads);
// Through the font's codes, else code page 932, else "{sjis:%04x}"; other
// bytes of 0x80 and up (a final lead byte, half-width katakana) as the
// Latin-1 character of their value. missing counts the pairs at even
// offsets (a last lone byte as its value x 256) that the font lacks.
std::string cook_text_sjis_string_to_utf8(const FontGlyphTable& font, const std::string& sjis, int32_t& missing);
// The two files' texts: tables.sexp and strings.sexp.
std::string cook_text_tables_file(const std::vector<XbeTextString>& strings, int32_t& count);
std::string cook_text_strings_file(const std::vector<XbeTextString>& strings, int32_t& count);

// Shift-JIS to UTF-8 through code page 932 (platform/cp932.h), for the
// extract families. Kept apart from the font-based conversions
// (glyph_table.h), which look codes up in the console font first and come
// here only for codes the font lacks.
//
// Nothing here prints or keeps state: failure is a result (false with the
// output untouched, the raw bytes, null or the empty string).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Exactly length bytes (NULs converted like any other character) into out.
// One undefined sequence fails the whole string and leaves out as it was; a
// length of 0 empties out and succeeds.
bool cook_text_cp932_to_utf8(const char* bytes, size_t length, std::string& out);
// The conversion of the whole string, or the input bytes unchanged when it
// fails (strings quoted from the executable that may not be text).
std::string cook_text_cp932_or_raw(const std::string& bytes);
// The conversion as a new NUL-terminated string that the caller frees with
// free(), or null on failure; an empty input gives a new empty string. The
// encoding name is taken for the callers' record only: code page 932 is the
// one conversion ("SHIFT_JIS" converts like "CP932").
char* cook_text_sjis_to_utf8_cstr(const char* encoding, const char* bytes, size_t length);
// The one character that a double-byte code (high byte first) stands for,
// or "" when it is no single double-byte character: an ASCII result, a high
// byte of 0, or two single-byte characters (two letters, two half-width
// katakana, U+FF61 to U+FFBF) all give "".
std::string sjis_code_to_utf8(uint16_t code);
// sjis_code_to_utf8 of each code, in one conversion where it can: a table's
// worth of codes costs far less than a call each.
std::vector<std::string> sjis_codes_to_utf8(const std::vector<uint16_t>& codes);

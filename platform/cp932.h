// Microsoft's code page 932 (the Windows variant of Shift-JIS) on a machine
// without the Windows converter: glibc's iconv "CP932", which agrees with
// Microsoft's table on every double-byte pair, plus the five single bytes
// that glibc refuses and Microsoft maps (0x80 to U+0080, 0xA0 and 0xFD to
// 0xFF to U+F8F0 to U+F8F3).
//
// Strict: a sequence that the code page does not define fails the whole
// conversion; nothing is ever substituted. Keeps one converter per thread,
// so any thread may call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Converts exactly length bytes (NULs included) into UTF-8, replacing out.
// False, with out untouched, on any undefined sequence or a final lone lead
// byte. A length of 0 gives an empty out and true.
bool platform_cp932_to_utf8(const char* bytes, size_t length, std::string& out);
// Each of count two-byte pairs (pairs[2i], pairs[2i + 1]) converted on its
// own: texts[i] is what platform_cp932_to_utf8 gives for the pair, or "" when
// it fails. Quicker than a call a pair: the pairs that begin with a lead byte
// share one conversion.
void platform_cp932_pairs_to_utf8(const char* pairs, size_t count, std::vector<std::string>& texts);

// Appends the UTF-8 bytes of a basic-plane code point (below 0x10000).
void platform_append_utf8(std::string& out, uint32_t code_point);

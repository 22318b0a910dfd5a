#include "tools/extract/text/cp932_text.h"

#include <cstdlib>
#include <cstring>

#include "platform/cp932.h"

bool cook_text_cp932_to_utf8(const char* bytes, size_t length, std::string& out) {
  return platform_cp932_to_utf8(bytes, length, out);
}

std::string cook_text_cp932_or_raw(const std::string& bytes) {
  std::string text;
  if (cook_text_cp932_to_utf8(bytes.data(), bytes.size(), text)) return text;
  return bytes;
}

char* cook_text_sjis_to_utf8_cstr(const char*, const char* bytes, size_t length) {
  std::string text;
  if (!cook_text_cp932_to_utf8(bytes, length, text)) return nullptr;
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

namespace {

size_t utf8_length_of(uint8_t first) {
  if (first < 0xC0) return 1;
  if (first < 0xE0) return 2;
  if (first < 0xF0) return 3;
  return 4;
}

// U+FF61 to U+FFBF: half-width katakana and hangul, single bytes on the
// console that a code of two of them would misname as one character.
bool is_half_width_form(const std::string& t) {
  const auto b = [&](size_t i) { return static_cast<uint8_t>(t[i]); };
  return t.size() == 3 && b(0) == 0xEF && (b(1) == 0xBE || (b(1) == 0xBD && b(2) >= 0xA1));
}

// The one character a code's conversion stands for, or "".
std::string single_character(std::string text) {
  if (text.empty()) return {};
  const uint8_t first = static_cast<uint8_t>(text[0]);
  if (first < 0x80 || text.size() != utf8_length_of(first) || is_half_width_form(text)) return {};
  return text;
}

}  // namespace

std::string sjis_code_to_utf8(uint16_t code) {
  const char bytes[3] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF), 0};
  char* converted = cook_text_sjis_to_utf8_cstr("CP932", bytes, 3);
  if (converted == nullptr) return {};
  std::string text(converted);  // up to the first NUL
  std::free(converted);
  return single_character(std::move(text));
}

std::vector<std::string> sjis_codes_to_utf8(const std::vector<uint16_t>& codes) {
  std::string pairs;
  pairs.reserve(2 * codes.size());
  for (const uint16_t code : codes) {
    pairs += static_cast<char>(code >> 8);
    pairs += static_cast<char>(code & 0xFF);
  }
  // Without the NUL after the pair that sjis_code_to_utf8 converts: that one
  // only turns a lone final lead byte into a refused pair, which fails the
  // same; the text is cut at its first NUL all the same.
  std::vector<std::string> texts;
  platform_cp932_pairs_to_utf8(pairs.data(), codes.size(), texts);
  for (std::string& t : texts) {
    t.resize(std::strlen(t.c_str()));
    t = single_character(std::move(t));
  }
  return texts;
}

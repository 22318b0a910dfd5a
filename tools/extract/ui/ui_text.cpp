/*
 * Turns Shift-JIS bytes into UTF-8 and keeps the lists of sprite and texture-set uses. A
 * conversion walks its input once: ASCII is copied, half-width katakana are computed, and pairs go
 * to append_pair, which tries the shared font map before the code page. The first conversion fills
 * that map and later ones only read it. The UiUsage methods append to two maps and search them,
 * apart from the conversion.
 */
#include "tools/extract/ui/ui_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp932.h"
#include "tools/extract/source/xbe_image.h"
#include "tools/extract/text/cp932_text.h"

namespace {

constexpr uint16_t FULLWIDTH_APOSTROPHE_CODE = 0xFA56;
constexpr uint16_t FULLWIDTH_APOSTROPHE = 0xFF07;
constexpr const char* REPLACEMENT = "\xEF\xBF\xBD";

std::map<uint16_t, uint16_t>& sjis_map() {
  static std::map<uint16_t, uint16_t> map;  // made on first use, thread-safe
  return map;
}

void fill_map(const XbeImage& xbe, std::map<uint16_t, uint16_t>& map) {
  for (uint32_t i = 0; i < static_cast<uint32_t>(UI_FONT_MAPPED_GLYPHS); ++i) {
    const uint16_t code = static_cast<uint16_t>(xbe.read_u8(UI_FONT_SJIS_ORDER + 2 * i) << 8 |
                                                xbe.read_u8(UI_FONT_SJIS_ORDER + 2 * i + 1));
    const uint16_t point = xbe.read_u16(UI_FONT_UNICODE_ORDER + 2 * i);
    // A zero code point leaves the code out of the map, so append_pair still tries the code page
    // for it.
    if (point != 0) map.emplace(code, point);  // the lower glyph keeps a code
  }
  // Also keeps the map from ever being empty after a fill, which is what the caller tests.
  map.emplace(FULLWIDTH_APOSTROPHE_CODE, FULLWIDTH_APOSTROPHE);
}

bool is_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

void append_pair(std::string& out, const std::map<uint16_t, uint16_t>& map, uint8_t lead, uint8_t trail) {
  const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
  auto it = map.find(code);
  if (it != map.end()) {
    platform_append_utf8(out, it->second);
    return;
  }
  const char bytes[3] = {static_cast<char>(lead), static_cast<char>(trail), 0};
  char* text = cook_text_sjis_to_utf8_cstr("CP932", bytes, 3);
  // Tested before the free below, since it reads the returned text.
  const bool known = text != nullptr && text[0] != 0;
  if (known) out += text;
  std::free(text);
  if (known) return;
  std::fprintf(stderr, "ui: no Unicode for Shift-JIS %04X\n", code);
  out += REPLACEMENT;
}

}  // namespace

std::string cook_ui_sjis_to_utf8(const XbeImage& xbe, std::string_view sjis) {
  std::map<uint16_t, uint16_t>& map = sjis_map();
  if (map.empty()) fill_map(xbe, map);
  std::string out;
  out.reserve(sjis.size());
  for (size_t i = 0; i < sjis.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(sjis[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (b >= 0xA1 && b <= 0xDF) {
      // The UTF-8 form is computed: 0xB1 gives EF BD B1 (U+FF71), and 0xC0 gives EF BE 80
      // (U+FF80), where the last byte wraps.
      out += '\xEF';
      out += static_cast<char>(b <= 0xBF ? 0xBD : 0xBE);
      out += static_cast<char>(b <= 0xBF ? b : b - 0x40);
    } else if (is_lead(b) && i + 1 < sjis.size()) {
      append_pair(out, map, b, static_cast<uint8_t>(sjis[i + 1]));
      // Skips the trail byte, which may itself be below 0x80 and must not be read again as ASCII.
      ++i;
    } else {
      out += REPLACEMENT;
    }
  }
  return out;
}

size_t cook_ui_sjis_map_size() { return sjis_map().size(); }

void UiUsage::add_sprite_user(int32_t sprite, std::string screen, std::string source) {
  sprite_users[sprite].emplace_back(std::move(screen), std::move(source));
}

void UiUsage::add_set_loader(int32_t asset, std::string screen, std::string function) {
  set_loaders[asset].emplace_back(std::move(screen), std::move(function));
}

const UiUsage::Pairs* UiUsage::find_sprite_users(int32_t sprite) const {
  auto it = sprite_users.find(sprite);
  return it == sprite_users.end() ? nullptr : &it->second;
}

const UiUsage::Pairs* UiUsage::find_set_loaders(int32_t asset) const {
  auto it = set_loaders.find(asset);
  return it == set_loaders.end() ? nullptr : &it->second;
}

// What the UI family's writers share: its Shift-JIS conversion and the
// record of which screens use which sprites and which console code loads
// which texture sets.
//
// The conversion looks double-byte codes up in a map built from the console
// font's glyph order tables (font_sjis_order at 0x27DE38, big-endian codes;
// font_unicode_order at 0x27F030, little-endian code points; 2,222 glyphs,
// the lower glyph winning a code), plus 0xFA56 -> U+FF07, and falls back to
// code page 932 for codes the map lacks. The map is process-wide, filled
// once from the first executable passed: there is one retail executable a
// process. Setup worker thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class XbeImage;

inline constexpr uint32_t UI_FONT_SJIS_ORDER = 0x27DE38;
inline constexpr uint32_t UI_FONT_UNICODE_ORDER = 0x27F030;
inline constexpr int32_t UI_FONT_MAPPED_GLYPHS = 2222;

// The whole input in UTF-8. Half-width katakana (0xA1 to 0xDF) become
// U+FF61 to U+FF9F; a lead byte with a byte after it takes both bytes as a
// pair; a pair that neither the map nor code page 932 knows becomes U+FFFD
// with "ui: no Unicode for Shift-JIS %04X" on standard error; any other
// stray byte (0x80, 0xA0, 0xFD to 0xFF, a final lead byte) becomes U+FFFD
// silently. Never fails.
std::string cook_ui_sjis_to_utf8(const XbeImage& xbe, std::string_view sjis);
// Entries of the process-wide map (0 before the first conversion).
size_t cook_ui_sjis_map_size();

// Sprite and texture-set uses for one run of the family: the layout writer
// adds them, the image writer reads them. Lists keep duplicates in the
// order added.
struct UiUsage {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Render registry sprite id -> (screen, table name or "code:" + function).
  std::map<int32_t, Pairs> sprite_users;
  // Texture set asset index -> (screen, possibly empty; console function).
  std::map<int32_t, Pairs> set_loaders;

  void add_sprite_user(int32_t sprite, std::string screen, std::string source);
  void add_set_loader(int32_t asset, std::string screen, std::string function);
  // Null when nothing was added.
  const Pairs* find_sprite_users(int32_t sprite) const;
  const Pairs* find_set_loaders(int32_t asset) const;
};

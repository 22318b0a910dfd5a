// The UI family's Shift-JIS conversion (font map first, code page 932
// after) and its process-wide map. One binary: the map is filled once a
// process, from the first executable, and every case here passes the same
// one first.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/text_xbe.h"
#include "tools/extract/source/xbe_image.h"
#include "tools/extract/ui/ui_text.h"

namespace ui_text_test {

// An executable whose font tables map a few codes: 0x8140 to a star (which
// code page 932 reads as U+3000), 0x8260 to 'Z', 0x8261 to U+00E9, a later
// glyph's 0x8140 to 'Q' (the lower glyph keeps the code), and one glyph of
// code point 0 that is skipped.
XbeImage font_xbe(uint16_t star) {
  fixtures::TextXbe x;
  const struct {
    uint16_t code, point;
  } glyphs[] = {{0x8140, star}, {0x8260, 'Z'}, {0x8261, 0xE9}, {0x8140, 'Q'}, {0x8262, 0}};
  uint32_t i = 0;
  for (const auto& g : glyphs) {
    x.put_u8(UI_FONT_SJIS_ORDER + 2 * i, static_cast<uint8_t>(g.code >> 8));
    x.put_u8(UI_FONT_SJIS_ORDER + 2 * i + 1, static_cast<uint8_t>(g.code));
    x.put_u16(UI_FONT_UNICODE_ORDER + 2 * i, g.point);
    ++i;
  }
  XbeImage image;
  std::string error;
  EXPECT_TRUE(image.parse(x.build(), "default.xbe", error)) << error;
  return image;
}

const XbeImage& first_xbe() {
  static const XbeImage image = font_xbe(0x2605);
  return image;
}

TEST(UiSjisText, ConvertsByteByByte) {
  const struct {
    const char* in;
    const char* out;
    const char* message;
  } cases[] = {
      {"ABC", "ABC", ""},
      {"\xB1", "\xEF\xBD\xB1", ""},                                           // half-width katakana, U+FF71
      {"\xDF", "\xEF\xBE\x9F", ""},                                           // U+FF9F
      {"\xFA\x56", "\xEF\xBC\x87", ""},                                       // U+FF07, though the tables lack it
      {"\x81\x40", "\xE2\x98\x85", ""},                                       // the font's map before code page 932
      {"\x82\x60\x82\x61", "Z\xC3\xA9", ""},                                  // one- and two-byte UTF-8
      {"\x88\x9F", "\xE4\xBA\x9C", ""},                                       // only code page 932 knows it
      {"A\x82", "A\xEF\xBF\xBD", ""},                                         // a lone final lead byte: silent
      {"\x81\x20!", "\xEF\xBF\xBD!", "ui: no Unicode for Shift-JIS 8120\n"},  // both bytes eaten
      {"\x80\xA0\xFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", ""},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    const std::string out = cook_ui_sjis_to_utf8(first_xbe(), c.in);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(UiSjisText, KeepsTheFirstExecutablesMap) {
  EXPECT_EQ(cook_ui_sjis_to_utf8(first_xbe(), "\x81\x40"), "\xE2\x98\x85");
  const size_t entries = cook_ui_sjis_map_size();
  EXPECT_EQ(entries, 4u);  // three codes and 0xFA56
  const XbeImage other = font_xbe('W');
  EXPECT_EQ(cook_ui_sjis_to_utf8(other, "\x81\x40"), "\xE2\x98\x85");
  EXPECT_EQ(cook_ui_sjis_map_size(), entries);
}

}  // namespace ui_text_test

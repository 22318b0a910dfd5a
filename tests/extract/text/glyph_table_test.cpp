// The font glyph table read from a synthetic executable, and the glyph text
// conversions with their escapes, folding and the talk encoder's way back.
#include <gtest/gtest.h>

#include "src/ui/talk_text.h"
#include "tests/fixtures/text_xbe.h"
#include "tools/extract/text/glyph_table.h"

namespace glyph_table_test {

XbeImage image_of(const fixtures::TextXbe& x) {
  XbeImage xbe;
  std::string error;
  EXPECT_TRUE(xbe.parse(x.build(), "t.xbe", error)) << error;
  return xbe;
}

TEST(GlyphTable, ReadsCodesNamesReadingsAndWidths) {
  fixtures::TextXbe x;
  fixtures::put_standard_font(x);
  const XbeImage xbe = image_of(x);
  FontGlyphTable t;
  std::string error;
  ASSERT_TRUE(read_font_glyph_order(xbe, t, error)) << error;
  ASSERT_EQ(t.glyphs.size(), 2297u);
  EXPECT_EQ(t.named, fixtures::STANDARD_NAMED_GLYPHS);
  EXPECT_EQ(t.glyphs[0].text, "\xe3\x80\x80");
  EXPECT_FALSE(t.glyphs[0].cp932);
  EXPECT_EQ(t.glyphs[1].text, "A");              // named A though code page 932 reads U+FF21
  EXPECT_EQ(t.glyphs[29].text, "\xe2\x80\x99");  // named, and its pair has no reading: no error
  EXPECT_TRUE(t.glyphs[100].cp932);
  EXPECT_FALSE(t.glyphs[100].text.empty());
  // A..Z, the quote, the backslash and the unassigned pair disagree; the rest agree.
  std::vector<int32_t> disagreeing;
  for (int32_t g = 1; g <= 29; ++g) disagreeing.push_back(g);
  EXPECT_EQ(t.disagreeing, disagreeing);
  // A repeated code maps to its first glyph; both keep their rows.
  EXPECT_EQ(t.glyphs[151].sjis, t.glyphs[150].sjis);
  EXPECT_EQ(t.codes.at(t.glyphs[151].sjis), 150);
  EXPECT_EQ(t.codes.at(0x8260), 1);
  // Widths: a byte 0xFF is -1; glyph 387 from the table, 388 the defaults.
  EXPECT_EQ(t.glyphs[5].left, -1);
  EXPECT_EQ(t.glyphs[4].left, 1);
  EXPECT_EQ(t.glyphs[4].advance, 14);
  EXPECT_EQ(t.glyphs[387].advance, 10 + 387 % 9);
  EXPECT_EQ(t.glyphs[388].left, 0);
  EXPECT_EQ(t.glyphs[388].advance, 18);
}

TEST(GlyphTable, FailuresAndAnEmptyUnicodeTable) {
  FontGlyphTable t;
  std::string error;
  fixtures::TextXbe none;
  none.with_data = false;
  none.put_u8(fixtures::TEXT_XBE_CODE, 0);
  EXPECT_FALSE(read_font_glyph_order(image_of(none), t, error));
  EXPECT_EQ(error, "font_sjis_order is in no section");

  // No names: every glyph from code page 932, so the unassigned pair of
  // glyph 29 fails.
  fixtures::TextXbe x;
  fixtures::put_standard_font(x);
  x.put_u16(FONT_UNICODE_ORDER_ADDRESS, 0);
  EXPECT_FALSE(read_font_glyph_order(image_of(x), t, error));
  EXPECT_EQ(error, "glyph 29 has no Unicode and no CP932 decoding");
  EXPECT_EQ(t.named, 0);
  EXPECT_TRUE(t.glyphs[1].cp932);
  EXPECT_EQ(t.glyphs[1].text, "\xef\xbc\xa1");  // U+FF21
}

TEST(GlyphTable, GlyphStringsEndAtMinusOneWithinTheirLimit) {
  fixtures::TextXbe x;
  const uint32_t a = fixtures::TEXT_XBE_DATA + 0x100, b = fixtures::TEXT_XBE_DATA + 0x10000;
  x.put_glyphs(a, std::vector<int16_t>(8191, 7));
  x.put_glyphs(b, std::vector<int16_t>(8192, 7));
  x.put_glyphs(fixtures::TEXT_XBE_DATA, {3, -2, 4});
  const XbeImage xbe = image_of(x);
  EXPECT_EQ(cook_text_read_glyph_codes(xbe, a).size(), 8191u);
  EXPECT_TRUE(cook_text_read_glyph_codes(xbe, b).empty());
  EXPECT_EQ(cook_text_read_glyph_codes(xbe, fixtures::TEXT_XBE_DATA), (GlyphCodes{3, -2, 4}));
  EXPECT_TRUE(cook_text_read_glyph_codes(xbe, 0x900000).empty());
}

TEST(GlyphTable, EscapesForEveryMarkupCode) {
  FontGlyphTable t;
  t.glyphs.resize(2297);
  t.glyphs[5].text = "\xe3\x81\x82";
  const std::pair<GlyphCodes, std::string> cases[] = {
      {{5, -2, -10, 3000}, "\xe3\x81\x82\n{c:ff66eeee}{glyph:3000}"},
      {{-1, -20}, "{ctl:-1}{ctl:-20}"},
      {{-3, -4, -5, -6, -7, -8, -9}, "{mark-reset}{press}{player}{chip}{speaker-a}{speaker-b}{c}"},
      {{-11, -12, -13, -14, -15, -16, -17, -18},
       "{c:ffee9500}{c:ffee88ee}{c:ff808080}{c:ff308080}{c:ff8e4500}{c:ff66ee33}{c:ffeeee66}{c:ff256584}"},
      {{2297, -19}, "{glyph:2297}{ctl:-19}"},
  };
  for (const auto& [codes, text] : cases) EXPECT_EQ(cook_text_glyphs_to_utf8(t, codes), text);
}

TEST(GlyphTable, TheTalkEncoderReadsEveryEscapeAndGlyphBack) {
  fixtures::TextXbe x;
  fixtures::put_standard_font(x);
  FontGlyphTable t;
  std::string error;
  ASSERT_TRUE(read_font_glyph_order(image_of(x), t, error)) << error;
  FontAtlas atlas;
  for (size_t g = 0; g < t.glyphs.size(); ++g) {
    size_t i = 0;
    const std::string& s = t.glyphs[g].text;
    uint32_t cp = static_cast<uint8_t>(s[i]);
    if (cp >= 0xE0)
      cp = (cp & 0x0F) << 12 | (static_cast<uint8_t>(s[1]) & 0x3Fu) << 6 | (static_cast<uint8_t>(s[2]) & 0x3Fu);
    else if (cp >= 0xC0)
      cp = (cp & 0x1F) << 6 | (static_cast<uint8_t>(s[1]) & 0x3Fu);
    atlas.glyph_of.emplace(cp, static_cast<int32_t>(g));
  }
  GlyphText codes;
  for (int16_t c = -2; c >= -18; --c) codes.push_back(c);
  for (int16_t g = 0; g < 2297; ++g) codes.push_back(g);
  GlyphText back = talk_encode_text(atlas, cook_text_glyphs_to_utf8(t, codes));
  ASSERT_EQ(back.size(), codes.size() + 1);
  EXPECT_EQ(back.back(), -1);
  for (size_t i = 0; i < codes.size(); ++i) {
    // A character named twice comes back as its first glyph (150 for 151).
    const int16_t want =
        codes[i] >= 0 ? static_cast<int16_t>(talk_encode_text(atlas, t.glyphs[codes[i]].text)[0]) : codes[i];
    EXPECT_EQ(back[i], want) << i;
  }
}

TEST(GlyphTable, FoldingToAscii) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xef\xbc\xa1", "A"},                   // U+FF21
      {"\xef\xbd\x9f", "\xef\xbd\x9f"},        // U+FF5F stays
      {"a\xef", "a\xef"},                      // a lone 0xEF at the end
      {"\xe3\x80\x80x\xe2\x80\x99s", " x's"},  // ideographic space, apostrophe
      {"one\ntwo", "one / two"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(cook_text_fold_to_ascii(in), out);
}

}  // namespace glyph_table_test

// Game texts by id and the date, clock and play-time digits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/story/town_text.h"
#include "tests/ui/ui_pack_fixture.h"

namespace {

using ui_test::Files;
using ui_test::PackedUi;

// Font 0: digits (images 100..109, 10 wide), 14 the date mark (image 114,
// 4 wide), 15 the clock mark (image 115, 5 wide); font 1 has no row at all.
std::string font_file() {
  std::string t = "(table number_fonts (layout NumberFontEntry) (count 16)";
  for (int row = 0; row < 16; ++row)
    t += "\n (row (sprite " + std::to_string(100 + row) + ") (advance " +
         std::to_string(row < 10    ? 10
                        : row == 14 ? 4
                        : row == 15 ? 5
                                    : 0) +
         "))";
  return t + ")\n";
}

struct TownTextTest : ::testing::Test {
  PackedUi packed{Files{{"ui/layouts/font.sexp", font_file()}}};
  Ui& ui = packed.ui;
  void SetUp() override { ui_test::size_images(ui, 2300, 8, 8); }
  // The draw list left to right: digits as digits, ':' and '/' for the marks.
  std::string shown() const {
    std::vector<SpriteQuad> q = ui.sprites;
    std::stable_sort(q.begin(), q.end(),
                     [](const SpriteQuad& a, const SpriteQuad& b) { return a.position[0] < b.position[0]; });
    std::string out;
    for (const SpriteQuad& s : q) {
      int32_t image = s.texture_ref - kUiImageBase;
      if (image >= 2282 && image <= 2291)
        out += static_cast<char>('0' + image - 2282);
      else if (image >= 100 && image <= 109)
        out += static_cast<char>('0' + image - 100);
      else
        out += image == 114 ? '/' : image == 115 ? ':' : '?';
    }
    return out;
  }
};

TEST_F(TownTextTest, DatesClocksAndPlayTimes) {
  struct Case {
    int64_t frames;
    const char* want;
  };
  const Case cases[] = {{216000, "01:00:00"}, {3599, "00:00:59"}, {3600 * 61 + 60 * 7, "01:01:07"}, {0, "00:00:00"}};
  for (const Case& c : cases) {
    ui.clear_draw_list();
    town_draw_frames_clock(ui, c.frames, 100, 10, 300, 0, 0);
    EXPECT_EQ(shown(), c.want) << c.frames;
  }
  ui.clear_draw_list();
  town_draw_date(ui, 2026, 3, 9, 100, 10, 300, 0, 0);
  EXPECT_EQ(shown(), "2026/03/09");
  // Groups step by the width of digit 0 and the mark's own width: the day
  // group (its first digit drawn last) starts after 4 + 2 digits and two marks.
  EXPECT_FLOAT_EQ(ui.sprites.back().position[0], 100 + 40 + 4 + 20 + 4);
  ui.clear_draw_list();
  town_draw_clock_time(ui, 7, 5, 30, 0, 0, 300, 0, 0);
  EXPECT_EQ(shown(), "07:05:30");
}

TEST_F(TownTextTest, FontsWithoutRows) {
  int32_t image = 0, width = 0;
  EXPECT_TRUE(town_number_glyph(ui, 0, 15, image, width));
  EXPECT_EQ(image, 115);
  EXPECT_EQ(width, 5);
  for (int32_t d : {0, 9}) {
    EXPECT_TRUE(town_number_glyph(ui, 4, d, image, width));
    EXPECT_EQ(image, 2282 + d);
    EXPECT_EQ(width, 28);
  }
  EXPECT_FALSE(town_number_glyph(ui, 4, 14, image, width));
  EXPECT_FALSE(town_number_glyph(ui, 1, 3, image, width));
  // Font 4 still draws its digits, without marks.
  town_draw_clock_time(ui, 12, 34, 56, 0, 0, 300, 0, 4);
  EXPECT_EQ(shown(), "123456");
  ui.clear_draw_list();
  town_draw_clock_time(ui, 12, 34, 56, 0, 0, 300, 0, 1);
  EXPECT_EQ(shown(), "");

  GlyphText line;
  ui.font.glyph_of['A'] = 30;
  town_text_glyph_line(line, ui, "AA");
  EXPECT_EQ(line, (GlyphText{30, 30, -1}));
}

// The one test of the process-wide map: read once, on the first lookup.
TEST(TownGameText, StringNamesAndDataIds) {
  PackedUi packed(Files{{"text/strings.sexp",
                         "(string str.00401000 \"first\" (used-by (code 0x10) none))\n"
                         "(string str.00401000 \"again\" (used-by))\n"
                         "(string str.00402000 \"later\" (used-by (data 0x00401000) (data 5A)))\n"
                         "(string str.00403000 \"short\")\n"
                         "(string str.00404000 \"one\" (used-by))\n"
                         "(string str.00404000 \"two\" (used-by))\n"}});
  std::string s;
  ui_text_by_id(s, packed.ui, 0x401000);
  EXPECT_EQ(s, "later");  // a later data reference replaces the string's own
  EXPECT_EQ(town_game_text(packed.ui, 0x402000), "later");
  EXPECT_EQ(town_game_text(packed.ui, 0x5A), "later");
  EXPECT_EQ(town_game_text(packed.ui, 0x403000), "");     // three elements: skipped
  EXPECT_EQ(town_game_text(packed.ui, 0x10), "");         // code references are no ids
  EXPECT_EQ(town_game_text(packed.ui, 0x404000), "one");  // the same name again keeps the first
  // The map is kept: a Ui without the file still finds the texts.
  PackedUi bare(Files{});
  EXPECT_EQ(town_game_text(bare.ui, 0x402000), "later");
}

}  // namespace

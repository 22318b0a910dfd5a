// Numbers from the number fonts, the shared pieces (badge, day, money,
// plates, framed icon) and the music ticker, read back from the draw list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "src/ui/numbers.h"
#include "src/world/world.h"
#include "tests/fixtures/ui_text_files.h"
#include "tests/ui/ui_pack_fixture.h"

namespace {

using ui_test::Files;
using ui_test::PackedUi;

const char kMusic[] = R"(
(song (wave 3) (title "Rust") (artist "Vee"))
(song (wave 3) (title "Later") (artist "No"))
(song (title "Loose"))
)";

struct NumbersTest : ::testing::Test {
  PackedUi packed{Files{{"ui/layouts/font.sexp", fixtures::number_fonts_text()}, {"tables/music.sexp", kMusic}}};
  Ui& ui = packed.ui;
  void SetUp() override {
    ui_test::size_images(ui, 3800, 8, 8);
  }
  // The draw list as text, left to right: font rows as their characters,
  // font 4's own digits too, the badge "B", the money mark "$", others "?".
  std::string shown() const {
    std::vector<SpriteQuad> q = ui.sprites;
    std::stable_sort(q.begin(), q.end(),
                     [](const SpriteQuad& a, const SpriteQuad& b) { return a.position[0] < b.position[0]; });
    std::string out;
    for (const SpriteQuad& s : q) out += char_of(s.texture_ref - kUiImageBase);
    return out;
  }
  static char char_of(int32_t image) {
    if (image >= 2282 && image < 2292) return static_cast<char>('0' + image - 2282);
    if (image == 3751) return 'B';
    if (image == 3754) return '$';
    if (image < 100 || image >= 166) return '?';
    int k = (image - 100) % 16;
    return k < 10 ? static_cast<char>('0' + k) : "-+,."[k - 10];
  }
  std::string number(uint32_t flags, int64_t value, float source, int32_t count, int32_t decimals,
                     int32_t font = 0, int32_t* width = nullptr) {
    ui.clear_draw_list();
    int32_t w = ui_draw_number(ui, flags, value, source, 300, 10, 257, 0xFFFFFFFFu, count, decimals, 1, font);
    if (width) *width = w;
    return shown();
  }
};

TEST_F(NumbersTest, FlagsSignsSeparatorsAndOverflow) {
  struct Case {
    uint32_t flags;
    int64_t value;
    int32_t count;
    const char* want;
  };
  const Case cases[] = {
      {0x4, 1234567, 9, "1,234,567"},
      {0x14, 1234567, 9, "001,234,567"},
      {0, 0, 3, "0"},
      {0x40, 1234, 3, "999"},
      {0, 1234, 3, "234"},  // cut to the count
      {0x1, -5, 3, "-5"},
      {0, -5, 3, "5"},
      {0x2, 0, 3, "0"},
      {0x2, 7, 3, "+7"},
      // inner zeros of a number whose rest is below 100 stay
      {0, 100, 9, "100"},
      {0, 1005, 9, "1005"},
      {0x4, 1000000, 9, "1,000,000"},
      {0, 5, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(number(c.flags, c.value, static_cast<float>(c.value), c.count, 0), c.want)
      << c.flags << " " << c.value;
}

TEST_F(NumbersTest, DigitsMatchPrintf) {
  auto check = [&](int64_t v, int32_t count, bool pad) {
    char buf[32];
    if (pad)
      std::snprintf(buf, sizeof buf, "%0*lld", count, static_cast<long long>(v));
    else
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    std::string want = buf;
    if (static_cast<int32_t>(want.size()) > count) want = want.substr(want.size() - static_cast<size_t>(count));
    ui.clear_draw_list();
    ui_draw_number(ui, pad ? 0x10 : 0, v, static_cast<float>(v), 300, 10, 257, 0, count, 0, 1, 0);
    return shown() == want ? std::string() : std::to_string(v) + ": " + shown() + " not " + want;
  };
  std::string bad;
  for (int64_t v = 0; v <= 100000 && bad.empty(); ++v) bad = check(v, 6, false) + check(v, 7, true) + check(v, 3, false);
  for (int64_t p = 1; bad.empty(); p *= 10) {
    bad = check(p, 19, false) + check(p, 4, true);
    if (p == 1000000000000000000LL) break;
  }
  EXPECT_EQ(bad, "");
}

TEST_F(NumbersTest, DecimalsWidthsAndAlignment) {
  int32_t w = 0;
  EXPECT_EQ(number(0, 2, 2.5f, 3, 2, 0, &w), "2.5");
  EXPECT_EQ(w, -(10 + 3 + 10));
  // Drawn from x - W, so the number starts at x.
  EXPECT_FLOAT_EQ(ui.sprites.back().position[0], 300);
  EXPECT_EQ(number(0x20, 2, 2.5f, 3, 2), "2.50");
  EXPECT_EQ(number(0, 2, 2.999f, 3, 1), "3.0");
  EXPECT_EQ(number(0x1, 0, -0.25f, 3, 2), "-0.25");  // the source's sign
  EXPECT_EQ(number(0x8, 42, 42, 3, 0, 0, &w), "42");
  EXPECT_EQ(w, 0);
  EXPECT_FLOAT_EQ(ui.sprites.front().position[0], 290);  // the last digit ends at x
  // Font 4 lacks digits 2 to 9: its own images, 28 wide.
  EXPECT_EQ(number(0, 120, 120, 3, 0, 4, &w), "120");
  EXPECT_EQ(w, -(10 + 28 + 10));
  // A font past the table draws nothing.
  EXPECT_EQ(number(0, 12, 12, 3, 0, 9, &w), "");
  EXPECT_EQ(w, 0);
}

TEST_F(NumbersTest, PlainDigits) {
  struct Case {
    uint32_t flags;
    int64_t value;
    int32_t count;
    const char* want;
  };
  const Case cases[] = {{0, 0, 3, "0"}, {0, -47, 3, "47"}, {0x10, 47, 4, "0047"}, {0, 12345, 3, "345"},
                        {0, 5, 0, ""}};
  for (const Case& c : cases) {
    ui.clear_draw_list();
    ui.draw_digits(c.flags, c.value, 300, 0, 257, 0, c.count, 1);
    EXPECT_EQ(shown(), c.want) << c.value;
  }
  ui.clear_draw_list();
  ui.draw_digits(0, 123, 300, 0, 257, 0, 3, 4);  // stops at font 4's first missing row
  EXPECT_EQ(shown(), "");
}

TEST_F(NumbersTest, BadgeDayAndMoney) {
  World world;
  world.story.day = 0;
  world.story.money = 12345;
  ui_draw_day_counter(ui, world, 300);
  EXPECT_EQ(shown(), "B01");
  EXPECT_FLOAT_EQ(ui.sprites[0].position[0], 51);
  ui.clear_draw_list();
  ui_draw_slot_badge(ui, 9, 0, 0, 300);
  EXPECT_EQ(shown(), "B10");
  ui.clear_draw_list();
  ui_draw_money_counter(ui, world, 300);
  EXPECT_EQ(shown(), "123,450$");
  float last_digit = 0;
  for (const SpriteQuad& q : ui.sprites)
    if (q.texture_ref != kUiImageBase + 3754) last_digit = std::max(last_digit, q.position[0]);
  EXPECT_FLOAT_EQ(last_digit, 253 - 10);  // its advance ends at 253
  EXPECT_FLOAT_EQ(ui.sprites.back().position[0], 254);
  EXPECT_EQ(ui.sprites.back().layer, 300u);
}

TEST_F(NumbersTest, GaragePlatesSlideIn) {
  World world;
  world.garages.garages[2].name[0] = 30;
  ui.frame_counter = 1000;
  for (int32_t cadence : {60, 30, 20}) {
    ui.cadence = cadence;
    world.garages.selected = 2;
    ui.clear_draw_list();
    ui.draw_selected_garage_plate(world, 1000, 40, 300, false);
    ASSERT_EQ(ui.sprites.size(), 2u);
    EXPECT_FLOAT_EQ(ui.sprites[0].position[0], -320);
    EXPECT_FLOAT_EQ(ui.sprites[1].position[0], -214);
    EXPECT_EQ(ui.sprites[1].layer, 301u);  // layer - 256 + 257
    ui.clear_draw_list();
    ui.draw_selected_garage_plate(world, 1000 - 8 * (60 / cadence), 40, 300, false);
    EXPECT_FLOAT_EQ(ui.sprites[0].position[0], 0);
    ui.clear_draw_list();
    ui.draw_selected_garage_plate(world, 1000, 40, 300, true);
    ASSERT_EQ(ui.sprites.size(), 2u);
    EXPECT_FLOAT_EQ(ui.sprites[0].position[0], 370 + 688);
    EXPECT_FLOAT_EQ(ui.sprites[1].position[1], 48);
  }
  // Nothing for no garage, one past the ten, or a plate not started.
  for (int32_t selected : {-1, 10}) {
    world.garages.selected = selected;
    ui.clear_draw_list();
    ui.draw_selected_garage_plate(world, 1000, 40, 300, false);
    ui.draw_selected_garage_plate(world, 1000, 40, 300, true);
    EXPECT_TRUE(ui.sprites.empty()) << selected;
  }
  world.garages.selected = 2;
  ui.draw_selected_garage_plate(world, -1, 40, 300, true);
  ui.draw_garage_plate(world.garages.garages[2], -1, 40, 300);
  EXPECT_TRUE(ui.sprites.empty());

  ui_draw_framed_icon(ui, 10, 20, 300, 55, 6);
  ASSERT_EQ(ui.sprites.size(), 2u);
  EXPECT_FLOAT_EQ(ui.sprites[1].position[0], 16);
  EXPECT_FLOAT_EQ(ui.sprites[1].position[1], 22);
}

// The one test of the process-wide song map.
TEST_F(NumbersTest, MusicTickerTitlesAndTrackChange) {
  MusicTicker t;
  ui_music_ticker_start(ui, t, 40, 400, 10);  // no music plays: track -1
  EXPECT_EQ(t.song, -1);
  GlyphText space;
  ui_text_to_glyphs(space, ui, "　");
  EXPECT_EQ(t.ticker.text, space);
  EXPECT_EQ(t.ticker.clip_right, 40 + 180 - 18);
  EXPECT_EQ(t.ticker.clip_bottom, 418);

  ui.font.glyph_of[0x300A] = 1;  // 《
  ui.font.glyph_of['R'] = 2;
  music_ticker(ui, t, 3);
  GlyphText want;
  ui_text_to_glyphs(want, ui, "《Rust　：Vee　》　　　　　");
  EXPECT_EQ(t.ticker.text, want);  // the first form of a wave wins
  EXPECT_EQ(t.ticker.text[1], 2);

  // The track shown is not the one playing: one tick to switch, drawn after.
  ui.clear_draw_list();
  ui_music_ticker_draw(ui, t);
  EXPECT_TRUE(ui.sprites.empty());
  EXPECT_EQ(t.song, -1);
  ui_music_ticker_draw(ui, t);
  ASSERT_FALSE(ui.sprites.empty());
  EXPECT_EQ(ui.sprites[0].layer, 263u);
  t.active = 0;
  ui.clear_draw_list();
  ui_music_ticker_draw(ui, t);
  EXPECT_TRUE(ui.sprites.empty());
}

}  // namespace

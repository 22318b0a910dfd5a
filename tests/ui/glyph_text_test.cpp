// Glyph text into the draw list, widths, tickers over widened windows, the
// message box's opening and its buttons, and the game-text map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/ui/glyph_text.h"
#include "tests/ui/ui_pack_fixture.h"

namespace {

using ui_test::PackedUi;

// Glyph 30 has left 2 and advance 12; 31 advance 10; the rest 18.
void small_font(FontAtlas& f) {
  f.left.assign(40, 0);
  f.advance.assign(40, 18);
  f.left[30] = 2;
  f.advance[30] = 12;
  f.advance[31] = 10;
  f.glyph_of['A'] = 30;
  f.glyph_of['B'] = 31;
}

struct GlyphTest : ::testing::Test {
  Renderer renderer;
  Ui ui;
  void SetUp() override {
    small_font(ui.font);
    ui.images.images.resize(3730);
    for (int32_t i : {3725, 3726, 3099, 3100, 3715, 3716, 3717, 3718, 3159, 1225}) {
      ui.images.images[static_cast<size_t>(i)].x1 = 40;
      ui.images.images[static_cast<size_t>(i)].y1 = 20;
    }
  }
  std::vector<float> xs() const {
    std::vector<float> out;
    for (const SpriteQuad& q : ui.sprites) out.push_back(q.position[0]);
    return out;
  }
};

TEST_F(GlyphTest, ColoursCountsBreaksAndScale) {
  const GlyphText two = {30, -10, 31, -1};
  ui.draw_glyphs(two, 100, 50, 3, 18, 18, 0xFF000001u, 2, 0x6024);
  ASSERT_EQ(ui.sprites.size(), 2u);  // the colour code takes none of the count
  const SpriteQuad& a = ui.sprites[0];
  EXPECT_FLOAT_EQ(a.uv0[0], 38);  // 2 + (30 mod 28) x 18
  EXPECT_FLOAT_EQ(a.uv0[1], 18);
  EXPECT_FLOAT_EQ(a.uv1[0], 50);
  EXPECT_FLOAT_EQ(a.uv1[1], 36);
  EXPECT_FLOAT_EQ(a.uv_size[1], 2048);
  EXPECT_EQ(a.layer, 260u);
  EXPECT_EQ(a.colour, 0xFF000001u);
  EXPECT_EQ(a.flags, 0x6020u);  // only the timing flags pass
  EXPECT_EQ(ui.sprites[1].colour, 0xFF66EEEEu);
  EXPECT_FLOAT_EQ(ui.sprites[1].position[0], 112);

  ui.clear_draw_list();
  ui.draw_glyphs(two, 100, 50, 3, 18, 18, 0, 1, 0);
  EXPECT_EQ(ui.sprites.size(), 1u);

  // A break goes back to the start x one cell lower; -9 restores the colour;
  // other markup takes one of the count and draws nothing.
  ui.clear_draw_list();
  ui.draw_glyphs({30, -11, -2, 31, -9, -4, 30}, 10, 20, 0, 18, 18, 7, 4, 0);
  ASSERT_EQ(ui.sprites.size(), 2u);
  EXPECT_FLOAT_EQ(ui.sprites[1].position[0], 10);
  EXPECT_FLOAT_EQ(ui.sprites[1].position[1], 38);
  EXPECT_EQ(ui.sprites[1].colour, 0xFFEE9500u);

  // A 36 x 36 cell doubles glyphs and advances and marks the quads.
  ui.clear_draw_list();
  ui.draw_glyphs({30, 31, 30}, 0, 0, 0, 36, 36, 0, 10, 0);
  EXPECT_EQ(xs(), (std::vector<float>{0, 24, 44}));
  EXPECT_FLOAT_EQ(ui.sprites[0].size[0], 24);
  EXPECT_EQ(ui.sprites[0].flags, 0x10u);

  ui.clear_draw_list();
  ui.draw_glyphs({}, 0, 0, 0, 18, 18, 0, 10, 0);
  EXPECT_TRUE(ui.sprites.empty());
}

TEST_F(GlyphTest, WidthsAndConversions) {
  // Colour codes and breaks count 18 each, like codes outside the font.
  EXPECT_EQ(ui.glyphs_width({30, -10, 31, -2, 500, -1, 30}), 12 + 18 + 10 + 18 + 18);
  GlyphText g;
  ui_text_to_glyphs(g, ui, "AB");
  EXPECT_EQ(g, (GlyphText{30, 31}));
  const int16_t codes[] = {5, 6, -3, 7};
  ui_glyphs_from_array(g, codes, 4);
  EXPECT_EQ(g, (GlyphText{5, 6, -1}));
  ui_glyphs_from_array(g, codes, 1);
  EXPECT_EQ(g, (GlyphText{5, -1}));
}

TEST_F(GlyphTest, TickerCopiesRepeatAndCadence) {
  // 100 pixels wide: ten glyphs of advance 10.
  TextTicker t;
  ui_ticker_set(ui, t, 0, 72, "BBBBBBBBBB", 0, 0, 640, 480);
  ui.draw_ticker(t, 0xFFFFFFFFu, 40);
  ASSERT_EQ(ui.sprites.size(), 64u);  // seven copies, the last cut to four glyphs at 640
  std::vector<float> first = xs();
  EXPECT_FLOAT_EQ(first[0], 0);
  EXPECT_FLOAT_EQ(first[10], 100);
  EXPECT_FLOAT_EQ(first[60], 600);
  EXPECT_EQ(ui.sprites[0].layer, 40u);  // no 257 added
  EXPECT_EQ(t.scroll, 1);
  for (int i = 1; i < 100; ++i) {
    ui.clear_draw_list();
    ui.draw_ticker(t, 0xFFFFFFFFu, 40);
  }
  ui.clear_draw_list();
  ui.draw_ticker(t, 0xFFFFFFFFu, 40);
  EXPECT_EQ(xs(), first);

  ui.cadence = 30;
  t.scroll = 0;
  ui.clear_draw_list();
  ui.draw_ticker(t, 0, 40);
  EXPECT_EQ(t.scroll, 2);
  ui.clear_draw_list();
  ui.draw_ticker(t, 0, 40);
  // The copy starts at -2; the part left of the clip is cut away.
  EXPECT_FLOAT_EQ(ui.sprites[0].position[0], 0);
  EXPECT_FLOAT_EQ(ui.sprites[0].size[0], 8);
  EXPECT_FLOAT_EQ(ui.sprites[1].position[0], 8);

  // An empty text draws nothing and does not scroll.
  TextTicker empty;
  ui_ticker_set_text(ui, empty, "");
  EXPECT_EQ(empty.y, 72);
  ui.clear_draw_list();
  ui.draw_ticker(empty, 0, 40);
  EXPECT_TRUE(ui.sprites.empty());
  EXPECT_EQ(empty.scroll, 0);
}

TEST_F(GlyphTest, TickerClipWidensInWideWindows) {
  renderer.target_width = 1920;
  renderer.target_height = 1080;
  ui.renderer = &renderer;
  TextTicker t;
  ui_ticker_set(ui, t, 0, 72, "BBBBBBBBBB", 0, 0, 640, 480);
  ui.draw_ticker(t, 0, 40);
  // The side room is 106.67: the clip runs from -139 to 779.
  ASSERT_FALSE(ui.sprites.empty());
  EXPECT_FLOAT_EQ(ui.sprites.front().position[0], -139);
  float last = ui.sprites.back().position[0] + ui.sprites.back().size[0];
  EXPECT_FLOAT_EQ(last, 779);

  // Inner edges stay put without an anchor screen.
  ui_ticker_set(ui, t, 100, 72, "BBBBBBBBBB", 100, 0, 500, 480);
  ui.clear_draw_list();
  ui.draw_ticker(t, 0, 40);
  EXPECT_FLOAT_EQ(ui.sprites.front().position[0], 100);
  EXPECT_FLOAT_EQ(ui.sprites.back().position[0] + ui.sprites.back().size[0], 500);

  // Ticker-end rules move inner edges by the HUD shift (106.67 here): the
  // left edge by its floor, the right by its ceiling.
  std::vector<AnchorScreen> screens;
  std::string error;
  ASSERT_TRUE(load_anchors_text(screens,
                                "(screen s (states 1) (ticker-end 0 0 320 480 left) (ticker-end 320 0 640 480 right))",
                                "test", error))
      << error;
  ui.current_screen = &screens[0];
  ui.clear_draw_list();
  ui.draw_ticker(t, 0, 40);
  EXPECT_FLOAT_EQ(ui.sprites.front().position[0], 100 - 107);
  EXPECT_FLOAT_EQ(ui.sprites.back().position[0] + ui.sprites.back().size[0], 500 + 107);
  ui.current_screen = nullptr;
}

TEST_F(GlyphTest, MessageBoxOpensOverSixTicks) {
  MessageBox box;
  box.loaded = true;
  box.lines[0] = {30, 31};
  box.blend = 10;
  const float want[][2] = {{0.25f, 0.4f}, {0.4f, 0.7f}, {0.55f, 1}, {0.7f, 1}, {0.85f, 1}, {1, 1}};
  float drawn = 0.1f;
  for (const auto& w : want) {
    ui.clear_draw_list();
    ui.draw_message_box(box);
    ASSERT_EQ(ui.sprites.size(), 1u);  // the frame only, at the scale before the step
    EXPECT_FLOAT_EQ(ui.sprites[0].size[0], 40 * drawn);
    EXPECT_EQ(ui.sprites[0].layer, 268u);
    EXPECT_FLOAT_EQ(box.sx, w[0]);
    EXPECT_FLOAT_EQ(box.sy, w[1]);
    drawn = box.sx;
  }
  EXPECT_TRUE(box.done);
  ui.clear_draw_list();
  ui.draw_message_box(box);
  ASSERT_EQ(ui.sprites.size(), 3u);  // two glyphs, then the frame
  EXPECT_EQ(ui.sprites[0].layer, 258u);  // text_layer 0 + 1 + 257
  EXPECT_FLOAT_EQ(ui.sprites[2].position[0], 300);  // centred on 320

  ui_message_box_reset(box);
  EXPECT_FALSE(box.done);
  EXPECT_FLOAT_EQ(box.sx, 0.1f);
  MessageBox unloaded;
  ui.clear_draw_list();
  ui.draw_message_box(unloaded);
  EXPECT_TRUE(ui.sprites.empty());
}

TEST_F(GlyphTest, ButtonPlacesByStyle) {
  struct Case {
    int32_t style;
    float ok_x, ok_y, first_x, second_x, y;
    size_t portrait_parts;
  };
  const Case cases[] = {{0, 273, 297, 223, 322, 297, 0}, {2, 235, 282, 186, 281, 282, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    MessageBox box;
    box.loaded = true;
    box.done = true;
    box.sx = box.sy = 1;
    box.style = c.style;
    ui.clear_draw_list();
    ui.draw_message_box_ok(box);
    ASSERT_EQ(ui.sprites.size(), 3 + c.portrait_parts);
    const SpriteQuad& ok = ui.sprites[1 + c.portrait_parts];
    EXPECT_FLOAT_EQ(ok.position[0], c.ok_x);
    EXPECT_FLOAT_EQ(ok.position[1], c.ok_y);
    EXPECT_EQ(ui.sprites.back().layer, 260u);
    EXPECT_EQ(ui.sprites.back().flags & kUiPulse, kUiPulse);
    UiRect r;
    ui_message_box_ok_rect(r, ui, box);
    EXPECT_FLOAT_EQ(r.x0, c.ok_x);
    EXPECT_FLOAT_EQ(r.y1, c.ok_y + 20);

    for (bool second : {false, true}) {
      ui.clear_draw_list();
      ui.draw_message_box_choice(box, second);
      ASSERT_EQ(ui.sprites.size(), 4 + c.portrait_parts);
      EXPECT_FLOAT_EQ(ui.sprites.back().position[0], second ? c.second_x : c.first_x);
      EXPECT_FLOAT_EQ(ui.sprites.back().position[1], c.y);
    }
    UiRect rects[2];
    ui_message_box_choice_rects(ui, box, rects);
    EXPECT_FLOAT_EQ(rects[0].x0, c.first_x);
    EXPECT_FLOAT_EQ(rects[1].x0, c.second_x);
    EXPECT_EQ(rects[1].image, 3715);
  }
}

TEST(MessageBoxTable, LoadedFromATextLayer) {
  PackedUi packed(ui_test::Files{{"ui/layouts/box.sexp",
                    "(table help (layout MsgBox) (row (lines \"AB\") (style 2) (sx 1) (sy 1) (done 1)))"}});
  Ui& ui = packed.ui;
  small_font(ui.font);
  MessageBox box;
  ui_message_box_from_table(box, ui, "box", "help", 0);
  EXPECT_TRUE(box.loaded);
  EXPECT_TRUE(box.done);
  EXPECT_EQ(box.style, 2);
  EXPECT_EQ(box.lines[0], (GlyphText{30, 31}));
  EXPECT_EQ(box.color, 0u);  // the row's colour, missing there
  testing::internal::CaptureStderr();
  ui_message_box_from_table(box, ui, "box", "help", 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(box.loaded);
  EXPECT_EQ(box.color, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(box.sx, 0.1f);
}

// The one test of the process-wide map: a missing file is looked for and
// told once per Ui, then a Ui that has it fills the map for all.
TEST(GameText, KeysLaterFormsWinAndShortFormsSkip) {
  PackedUi missing(ui_test::Files{});
  std::string s = "x";
  testing::internal::CaptureStderr();
  for (int tick = 0; tick < 3; ++tick) ui_game_text(s, missing.ui, "a");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ui: no pack holds text/strings.sexp\n");
  EXPECT_EQ(s, "");
  PackedUi packed(ui_test::Files{{"text/strings.sexp", "(str a \"first\")\n(str b)\n(str a \"second\" extra)\n(str c \"see\")\nlone"}});
  ui_game_text(s, packed.ui, "a");
  EXPECT_EQ(s, "second");
  ui_game_text(s, packed.ui, "b");
  EXPECT_EQ(s, "");
  ui_game_text(s, missing.ui, "c");  // the map is kept
  EXPECT_EQ(s, "see");
}

}  // namespace

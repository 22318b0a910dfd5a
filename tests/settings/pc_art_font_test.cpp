// The PC text font: reading the table, measuring, composed letters, buttons
// and the frame counter, checked on the Ui's draw list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "src/settings/install_settings.h"
#include "src/settings/pc_art.h"
#include "src/ui/ui_kit.h"
#include "tests/fixtures/pc_art_fixture.h"

namespace {

struct Piece {
  int32_t image;
  float u0, v0, u1, v1, x, y, w, h;
};

class PcArtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui = std::make_unique<Ui>();
    pc_art_fixture_images(*ui);
    read(pc_art_fixture_text());
  }
  void read(const std::string& text) {
    art = PcArt{};
    art.loaded = true;
    pcconfig_read_art(art, lsexp::sexp_parse(text));
  }
  std::vector<Piece> pieces() const {
    std::vector<Piece> out;
    for (const SpriteQuad& q : ui->sprites)
      out.push_back({q.texture_ref - kUiImageBase, q.uv0[0], q.uv0[1], q.uv1[0], q.uv1[1], q.position[0], q.position[1],
                     q.size[0], q.size[1]});
    return out;
  }
  void expect_pieces(const std::vector<Piece>& want) const {
    const std::vector<Piece> got = pieces();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      const Piece &g = got[i], &w = want[i];
      EXPECT_EQ(g.image, w.image) << i;
      EXPECT_FLOAT_EQ(g.u0, w.u0) << i;
      EXPECT_FLOAT_EQ(g.v0, w.v0) << i;
      EXPECT_FLOAT_EQ(g.u1, w.u1) << i;
      EXPECT_FLOAT_EQ(g.v1, w.v1) << i;
      EXPECT_FLOAT_EQ(g.x, w.x) << i;
      EXPECT_FLOAT_EQ(g.y, w.y) << i;
      EXPECT_FLOAT_EQ(g.w, w.w) << i;
      EXPECT_FLOAT_EQ(g.h, w.h) << i;
    }
  }
  std::unique_ptr<Ui> ui;
  PcArt art;
};

TEST_F(PcArtTest, ReadsFontsGlyphsAndLitTwinsByTheirRules) {
  EXPECT_EQ(art.label_font.baseline, 14);
  EXPECT_EQ(art.label_font.space, 7);
  EXPECT_EQ(art.button_font.baseline, 16);
  EXPECT_EQ(art.label_font.glyphs.size(), 12u);
  EXPECT_EQ(art.button_font.glyphs.size(), 2u);        // "other" and "sprite" forms skipped
  EXPECT_EQ(art.label_font.glyphs.at('T').right, 10);  // 0x0A
  EXPECT_EQ(art.lit.at(120), 130);
  // Code 200 is the byte 200 of a text, and a later line replaces an earlier one.
  EXPECT_EQ(pcconfig_art_text_width(art, "\xC8"), 5);
  read(pc_art_fixture_text() + "(glyph thin -56 115 0 6 14 18)\n(glyph thin 79 101 010 14)\n");
  EXPECT_EQ(pcconfig_art_text_width(art, "\xC8"), 6);
  const PcArtGlyph& o = art.label_font.glyphs.at('O');
  EXPECT_EQ(o.left, 8);      // octal 010
  EXPECT_EQ(o.baseline, 0);  // missing numbers read as 0
}

TEST_F(PcArtTest, WidthsCountSpacesAndComposedLetters) {
  struct Case {
    const char* text;
    int32_t width;
  } cases[] = {
      {"", 0},      {"??", 14},  // unknown: the space each
      {" ", 7},                  // a space without a glyph
      {"QUIT", 36},              // Q at O's width
      {"Z", 11},                 // Z at N's width
      {"OUT", 32},
  };
  for (const Case& c : cases) EXPECT_EQ(pcconfig_art_text_width(art, c.text), c.width) << c.text;
  EXPECT_TRUE(pcconfig_art_has_glyph(art, 'Q'));
  EXPECT_TRUE(pcconfig_art_has_glyph(art, ' '));
  EXPECT_FALSE(pcconfig_art_has_glyph(art, 'W'));
  // Without R there is no Q to compose: a space.
  read("(font thin (baseline 14) (space 7))\n(glyph thin 79 101 0 12 14 18)\n");
  EXPECT_FALSE(pcconfig_font_can_compose(art.label_font, 'Q'));
  EXPECT_EQ(pcconfig_art_text_width(art, "Q"), 7);
  pcconfig_draw_art_text(*ui, art, "??", 0, 0, 300, 0xFFFFFFFFu, 0);
  EXPECT_TRUE(ui->sprites.empty());
}

TEST_F(PcArtTest, DrawsAComposedQWithRsTail) {
  pcconfig_draw_art_text(*ui, art, "QUIT", 10, 100, 300, 0xFFFFFFFFu, 0);
  expect_pieces({
      {101, 0, 0, 12, 18, 10, 100, 12, 18},  // O
      {102, 25, 9, 30, 17, 17, 109, 5, 8},   // R's leg on O's right edge
      {106, 0, 0, 10, 18, 22, 100, 10, 18},
      {107, 0, 0, 4, 18, 32, 100, 4, 18},
      {103, 0, 0, 10, 18, 36, 100, 10, 18},
  });
  for (const SpriteQuad& q : ui->sprites) EXPECT_EQ(q.layer, 300u);
}

TEST_F(PcArtTest, DrawsAComposedZFromThreePiecesAndDropsALowDiagonal) {
  pcconfig_draw_art_text(*ui, art, "Z", 0, 50, 300, 0xFFFFFFFFu, 0);
  expect_pieces({
      {104, 4, 2, 11, 13, 2, 52, 7, 11},   // N's diagonal, mirrored
      {103, 0, 0, 10, 3, 0, 50, 10, 3},    // T's bar
      {105, 0, 13, 11, 17, 0, 63, 11, 4},  // L's foot
  });
  EXPECT_EQ(ui->sprites[0].flags & kPcMirrorFlag, kPcMirrorFlag);
  EXPECT_EQ(ui->sprites[1].flags & kPcMirrorFlag, 0u);
  ui->clear_draw_list();
  read(pc_art_fixture_text() + "(glyph thin 78 104 2 13 3 18)\n");  // N's baseline at 3
  pcconfig_draw_art_text(*ui, art, "Z", 0, 50, 300, 0xFFFFFFFFu, 0);
  ASSERT_EQ(ui->sprites.size(), 2u);
  EXPECT_EQ(ui->sprites[0].texture_ref - kUiImageBase, 103);
}

TEST_F(PcArtTest, ButtonCentresItsTextBetweenCapsAndStretchedBody) {
  pcconfig_draw_button(*ui, art, "AB", 0, 200, false, 4, 0);
  expect_pieces({
      {2108, 0, 0, 24, 40, 0, 200, 24, 40},     // left cap
      {2108, 30, 0, 40, 40, 24, 200, 60, 40},   // body up to the text at 84
      {2108, 30, 0, 40, 8, 84, 200, 11, 8},     // A: top strip
      {120, 0, 9, 11, 30, 84, 208, 11, 21},     // A's glyph, its baseline on the font's
      {2108, 30, 29, 40, 40, 84, 229, 11, 11},  // A: bottom strip
      {2108, 30, 0, 40, 8, 95, 200, 12, 8},
      {121, 0, 9, 12, 30, 95, 208, 12, 21},
      {2108, 30, 29, 40, 40, 95, 229, 12, 11},
      {2108, 30, 0, 40, 40, 107, 200, 61, 40},  // body on to the right cap
      {2108, 168, 0, 192, 40, 168, 200, 24, 40},
  });
  // Lit: the lit picture, A from its lit twin, B (no twin) as it is.
  ui->clear_draw_list();
  pcconfig_draw_button(*ui, art, "AB", 0, 200, true, 4, 0);
  const std::vector<Piece> lit = pieces();
  EXPECT_EQ(lit[0].image, 2109);
  EXPECT_EQ(lit[3].image, 130);
  EXPECT_EQ(lit[6].image, 121);
}

TEST_F(PcArtTest, ButtonTextWiderThanTheButtonStretchesNoBody) {
  // 20 x A and B: 230 pixels, starting 19 left of the button.
  std::string wide;
  for (int i = 0; i < 10; ++i) wide += "AB";
  ASSERT_EQ(pcconfig_font_text_width(art.button_font, wide), 230);
  pcconfig_draw_button(*ui, art, wide, 100, 0, false, 4, 0);
  const std::vector<Piece> got = pieces();
  ASSERT_EQ(got.size(), 2u + 3 * 20);
  EXPECT_FLOAT_EQ(got[1].x, 100 - 19);  // the first strip: no body before it
  EXPECT_FLOAT_EQ(got.back().x, 268);   // the right cap straight after the last letter
  EXPECT_FLOAT_EQ(got[got.size() - 2].w, 12);
  // Unknown letters are body stretched to the button font's space.
  ui->clear_draw_list();
  pcconfig_draw_button(*ui, art, "A?", 0, 0, false, 4, 0);
  EXPECT_FLOAT_EQ(pieces()[5].w, 6);
}

TEST_F(PcArtTest, FrameCounterSitsRightAlignedOverItsPanel) {
  InstallSettings settings;
  pcconfig_draw_fps(*ui, art, settings);
  EXPECT_TRUE(ui->sprites.empty());  // show_fps off
  settings.show_fps = true;
  settings.fps = 0;  // the first half second
  pcconfig_draw_fps(*ui, art, settings);
  const std::vector<Piece> got = pieces();
  // "0 FPS": 8 + 7 + 8 + 9 + 9 = 41 pixels, its right edge on x 604.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].image, kPcPanelImage);
  EXPECT_FLOAT_EQ(got[0].x, 557);
  EXPECT_FLOAT_EQ(got[0].y, 18);
  EXPECT_FLOAT_EQ(got[0].w, 51);
  EXPECT_FLOAT_EQ(got[0].h, 24);
  EXPECT_EQ(ui->sprites[0].colour, 0x90000000u);
  EXPECT_EQ(got[1].image, 110);
  EXPECT_FLOAT_EQ(got[1].x, 563);
  EXPECT_FLOAT_EQ(got[1].y, 18);  // '0' sits 2 lower: its baseline is 12
  EXPECT_FLOAT_EQ(got.back().x + got.back().w, 604);
  for (const SpriteQuad& q : ui->sprites) EXPECT_EQ(q.layer, 0x7FFEu);
  settings.fps = 144;
  ui->clear_draw_list();
  pcconfig_draw_fps(*ui, art, settings);
  EXPECT_EQ(ui->sprites.size(), 1u + 3u);  // the digits 1 and 4 have no glyph: room only
}

TEST_F(PcArtTest, ImagePartDrawsNothingForAnEmptyRectangleOrOutOfTable) {
  const float empty[4] = {5, 0, 5, 10}, whole[4] = {0, 0, 10, 10};
  pcconfig_draw_image_part(*ui, 101, empty, 10, 10, 0, 0, 1, 0xFFFFFFFFu, 0);
  pcconfig_draw_image_part(*ui, 101, whole, 0, 10, 0, 0, 1, 0xFFFFFFFFu, 0);
  pcconfig_draw_image_part(*ui, 99999, whole, 10, 10, 0, 0, 1, 0xFFFFFFFFu, 0);
  EXPECT_TRUE(ui->sprites.empty());
  pcconfig_draw_image_part(*ui, 101, whole, 20, 5, 3, 4, 1, 0xFFFFFFFFu, 0);
  expect_pieces({{101, 0, 0, 10, 10, 3, 4, 20, 5}});
}

}  // namespace

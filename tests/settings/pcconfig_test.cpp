// The PC CONFIG pieces other screens place: boxes, pause entries and the
// options menu's entry.
#include <gtest/gtest.h>

#include <memory>

#include "src/frontend/frontend.h"
#include "src/settings/pcconfig.h"
#include "src/ui/anchors.h"
#include "src/ui/ui_kit.h"

namespace {

TEST(PcConfigPauseEntries, ThreeWithoutReportsInOneOrTwoColumns) {
  EXPECT_EQ(pcconfig_pause_entry_count(), 3);
  struct Case {
    int entry;
    bool one_column;
    float x, y;
  } cases[] = {
      {0, true, 224, 300},  {2, true, 224, 384},  {0, false, 122, 258},
      {1, false, 326, 258}, {2, false, 122, 300}, {3, false, 326, 300},  // MUSIC alone on the second row
  };
  for (const Case& c : cases) {
    const UiRect r = pcconfig_pause_entry_box(c.entry, c.one_column);
    EXPECT_EQ(r.x0, c.x) << c.entry << c.one_column;
    EXPECT_EQ(r.y0, c.y) << c.entry << c.one_column;
    EXPECT_EQ(r.x1, c.x + 192) << c.entry;
    EXPECT_EQ(r.y1, c.y + 40) << c.entry;
    EXPECT_EQ(r.image, -1);
  }
}

TEST(PcConfigOptionsEntry, NineGlyphsOnTheDrawCodeLitOrNot) {
  auto fe = std::make_unique<FrontEnd>();
  auto ui = std::make_unique<Ui>();
  ui->font.left.assign(100, 1);
  ui->font.advance.assign(100, 18);
  ui->font.glyph_of[0x3000] = 0;
  for (uint32_t c = 0xFF01; c <= 0xFF5E; ++c) ui->font.glyph_of[c] = static_cast<int32_t>(c - 0xFF00);
  for (bool lit : {true, false}) {
    ui->clear_draw_list();
    pcconfig_draw_options_entry(*fe, *ui, 40, 100, lit, 300, 0);
    int glyphs = 0;
    for (const SpriteQuad& q : ui->sprites) {
      glyphs += q.layer == 300 && q.position[0] >= 40 && q.position[0] < 232;
      EXPECT_EQ(q.colour, lit ? 0xFFFFFFFFu : 0xFF808080u);
    }
    EXPECT_EQ(glyphs, 9) << lit;  // "PC CONFIG", its space a glyph of its own
  }
}

}  // namespace

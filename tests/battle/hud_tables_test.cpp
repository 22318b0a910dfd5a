// The HUD tables: what load_hud takes from the layout and speaker files.
#include <gtest/gtest.h>

#include "src/battle/hud.h"
#include "tests/fixtures/hud_files.h"
#include "tests/ui/ui_pack_fixture.h"

namespace {

using fixtures::hud_files;
using fixtures::hud_table_form;

struct Loaded {
  ui_test::PackedUi packed;
  HudTables hud;
  bool ok = false;
  std::string error, told;
  explicit Loaded(const fixtures::HudFiles& files) : packed(files) {
    testing::internal::CaptureStderr();
    ok = load_hud(hud, packed.ui, error);
    told = testing::internal::GetCapturedStderr();
  }
};

TEST(HudTables, FillsEveryFieldFromTheFixtureFiles) {
  Loaded l(hud_files());
  ASSERT_TRUE(l.ok) << l.error;
  const HudTables& h = l.hud;
  // 20 rows fill the first 18; every row read keeps its own values.
  EXPECT_EQ(h.layout_2p[17].sprite, 1517);
  EXPECT_EQ(h.layout_1p[2].color, 2164260863u);  // 0x80ffffff
  EXPECT_EQ(h.layout_1p[3].color, 0xFFFFFFFFu);  // 4294967295
  EXPECT_EQ(h.layout_1p[0].scale_x, 1.0f);
  EXPECT_EQ(h.layout_1p[0].blend, 257);
  // A table never loaded keeps the empty rows, colour 0xffffffff included.
  EXPECT_EQ(h.layout_4p[0].sprite, -1);
  EXPECT_EQ(h.layout_4p[0].color, 0xFFFFFFFFu);
  EXPECT_NE(l.told.find("hud: no table hud_layout_4p\n"), std::string::npos);
  EXPECT_EQ(h.weapon_layouts[4 * 22 + 21].sprite, 1621);
  EXPECT_EQ(h.weapon_layouts[4 * 22 + 21].y, 4.0f);
  EXPECT_EQ(h.ammo_digits_2view_right[6], 30);
  // 31 numbers give 15 walk cells; the others fill whole pairs.
  EXPECT_EQ(h.meter_walk_cells[14][0], 29);
  EXPECT_EQ(h.meter_walk_cells[14][1], 30);
  EXPECT_EQ(h.meter_jump_cells[11][1], 323);
  EXPECT_EQ(h.meter_bar_cells[6][0], 112);
  // 11 numbers fill three triples.
  EXPECT_FLOAT_EQ(h.cloak_arrows[2][2], 8.5f);
  EXPECT_EQ(h.cloak_arrows[3][0], 0.0f);
  EXPECT_EQ(h.view_switch_dworld[3], 2.0f);
  // SpriteSlot rows: a row without blend has 0.
  ASSERT_EQ(h.battle_sprites.size(), 6u);
  EXPECT_EQ(h.battle_sprites[0].blend, 0);
  EXPECT_EQ(h.battle_sprites[1].blend, 257);
  EXPECT_EQ(h.battle_sprites[5].flags, 16u);
  // The x table's one number, then the y table's seven, in pairs.
  const float want[4][2] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  for (int q = 0; q < 4; ++q) {
    EXPECT_EQ(h.vs_empty_view[q][0], want[q][0]);
    EXPECT_EQ(h.vs_empty_view[q][1], want[q][1]);
  }
  EXPECT_EQ(h.identity_names_en, (std::vector<std::string>{"ALPHA", "BETA", ""}));
  EXPECT_EQ(h.identity_sprites, (std::vector<int32_t>{90, 91, -1}));
  // Pilots 0 and 2 give three, the second a copy of the third.
  EXPECT_EQ(h.pilot_reactions, (std::vector<int32_t>{4, 7, 7}));
  EXPECT_EQ(h.chip_names, (std::vector<std::string>{"", "CHIP"}));
  ASSERT_EQ(h.reaction_profiles.size(), 3u);
  const uint32_t* b = h.reaction_profiles[1].bark_scripts;
  EXPECT_EQ(b[0], 26u);
  EXPECT_EQ(b[1], 0u);
  EXPECT_EQ(b[2], 12u);
  for (int k = 3; k < kHudBarkKinds; ++k) EXPECT_EQ(b[k], 0u) << k;
}

TEST(HudTables, ShortTablesFillOnlyTheirFirstItems) {
  fixtures::HudFiles f = hud_files();
  std::string rows10;
  for (int k = 0; k < 10; ++k) rows10 += "(row (sprite " + std::to_string(k) + "))";
  std::string n29;
  for (int k = 0; k < 29; ++k) n29 += " " + std::to_string(k + 1);
  f["ui/layouts/hud.sexp"] =
      hud_table_form("hud_layout_1p", "HudRow", "", rows10) + hud_table_form("hud_meter_walk_cells", "int", n29, "");
  Loaded l(f);
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_EQ(l.hud.layout_1p[9].sprite, 9);
  EXPECT_EQ(l.hud.layout_1p[9].color, 0u);  // read without "color"
  EXPECT_EQ(l.hud.layout_1p[10].sprite, -1);
  EXPECT_EQ(l.hud.meter_walk_cells[13][1], 28);
  EXPECT_EQ(l.hud.meter_walk_cells[14][0], 0);  // the 29th number makes no cell
}

TEST(HudTables, IdsPastTheLimitAreSkippedWithALine) {
  for (const char* id : {"2000000000", "2147483647", "65536"}) {
    fixtures::HudFiles f = hud_files();
    f["tables/pilots.sexp"] = std::string("(pilot (id 1) (reaction 3))\n(pilot (id ") + id + ") (reaction 9))\n";
    Loaded l(f);
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(l.hud.pilot_reactions, (std::vector<int32_t>{3, 3})) << id;
    EXPECT_NE(l.told.find(std::string("hud: tables/pilots.sexp: id ") + id + " skipped"), std::string::npos) << l.told;
  }
  fixtures::HudFiles f = hud_files();
  f["tables/pilots.sexp"] = "(pilot (id 65535) (reaction 2))\n(pilot (id -4))\n(pilot (reaction 1))\n";
  Loaded l(f);
  ASSERT_EQ(l.hud.pilot_reactions.size(), 65536u);
  EXPECT_EQ(l.hud.pilot_reactions[0], 2);
}

TEST(HudTables, AFileNoPackHoldsFailsTheLoad) {
  fixtures::HudFiles f = hud_files();
  f.erase("tables/chips.sexp");
  Loaded l(f);
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.error, "no pack holds tables/chips.sexp");
  EXPECT_EQ(l.hud.pilot_reactions.size(), 3u);  // what came before stays
  f = hud_files();
  f["ui/layouts/battle.sexp"] = "(table \"x\"";
  Loaded broken(f);
  EXPECT_FALSE(broken.ok);
  EXPECT_NE(broken.error.find("ui/layouts/battle.sexp"), std::string::npos) << broken.error;
}

}  // namespace

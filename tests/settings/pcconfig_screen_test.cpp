// The PC CONFIG screen's runner, page column, item list and drawing, driven
// through the menu pad and the pointer on a front end with fixture images.
#include "src/settings/pcconfig_screen.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/frontend/frontend.h"
#include "src/settings/install_settings.h"
#include "src/settings/pcconfig_pages.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"
#include "tests/fixtures/pc_art_fixture.h"

namespace {

class PcConfigScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fe = std::make_unique<FrontEnd>();
    ui = std::make_unique<Ui>();
    pc_art_fixture_images(*ui);
    fe->pc_art.loaded = true;  // no packs here: an empty font
    fe->install_settings = &settings;
    fe->game_options = &options;
    fe->current = kStatePcConfig;
    pcconfig_enter(*fe, *ui);
  }
  PcConfigScreen& s() { return fe->pc_config; }
  // One runner tick with these menu pad buttons freshly pressed.
  void press(uint16_t bits) {
    ui->pad.pressed = ui->pad.repeat = bits;
    pcconfig_run_options(*fe, *ui);
    ui->pad = PadState{};
  }
  // One runner tick with a left click at (x, y).
  void click(float x, float y) {
    ui->pointer.x = x, ui->pointer.y = y;
    ui->pointer.visible = 1;
    ui->pointer.pressed = 1;
    pcconfig_run_options(*fe, *ui);
    ui->pointer.pressed = ui->pointer.moved = 0;
  }
  void open_page(int32_t page) {
    s().page = page;
    s().focus_items = true;
    s().cursor = s().top = 0;
  }
  std::unique_ptr<FrontEnd> fe;
  std::unique_ptr<Ui> ui;
  InstallSettings settings;
  GameOptions options;
};

TEST_F(PcConfigScreenTest, PageColumnListsAndTheCheatsPageUnderGame) {
  int32_t pages[8];
  EXPECT_EQ(pcconfig_page_list(s(), pages), 7);
  EXPECT_EQ(pages[0], kPcPageScreen);
  EXPECT_EQ(pages[6], kPcPageExit);
  s().in_game = true;
  EXPECT_EQ(pcconfig_page_list(s(), pages), 8);
  EXPECT_EQ(pages[0], kPcPageOptions);
  s().music_mode = true;
  EXPECT_EQ(pcconfig_page_list(s(), pages), 3);
  s().page = kPcPageExit;
  EXPECT_EQ(pcconfig_page_slot(s()), 2);
  s().music_mode = s().in_game = false;
  s().page = kPcPageCheats;
  EXPECT_EQ(pcconfig_page_slot(s()), 5);
  EXPECT_STREQ(pcconfig_page_name(kPcPageCheats), "GAME");
  EXPECT_EQ(pcconfig_item_count(kPcPageOptions), 6);
  EXPECT_EQ(pcconfig_item_count(kPcPageExit), 0);
}

TEST_F(PcConfigScreenTest, PadWalksIntoScreenAndSetsTheFrameLimit) {
  press(kPadA);  // SCREEN's button: into its list
  ASSERT_TRUE(s().focus_items);
  for (int i = 0; i < 4; ++i) press(kPadDown);
  EXPECT_EQ(s().cursor, 4);  // FRAME LIMIT
  press(kPadRight);
  press(kPadRight);
  EXPECT_EQ(settings.frame_cap, 60);
  press(kPadB);  // back to the page column
  EXPECT_FALSE(s().focus_items);
  press(kPadDown);
  EXPECT_EQ(s().page, kPcPagePicture);
}

TEST_F(PcConfigScreenTest, ExitLeavesOnAcceptOnlyInState160) {
  press(kPadB);  // cancel on a page selects EXIT
  EXPECT_EQ(s().page, kPcPageExit);
  press(kPadB);  // and on EXIT does nothing in state 160
  EXPECT_EQ(fe->screen.phase, 0);
  EXPECT_EQ(ui->fade_state, 0u);
  press(kPadRight);  // EXIT has no list to enter
  EXPECT_FALSE(s().focus_items);
  press(kPadA);
  EXPECT_EQ(fe->screen.phase, 3);
  EXPECT_EQ(ui->fade_state, 1u);
  // In the overlay a cancel on EXIT closes it.
  pcconfig_open_overlay(*fe, *ui, kPcPageExit);
  EXPECT_TRUE(fe->overlay_open);
  press(kPadB);
  EXPECT_FALSE(fe->overlay_open);
}

TEST_F(PcConfigScreenTest, ValueColumnClicksLowerOnTheLeftAndRaiseOnTheRight) {
  open_page(kPcPageSound);  // MASTER VOLUME, value column 448 .. 586, middle 517
  click(470, 110);
  EXPECT_EQ(settings.master, 95);
  click(560, 110);
  click(560, 110);
  EXPECT_EQ(settings.master, 100);  // held at the top
  s().cooldown = 5;
  click(470, 110);  // no clicks during the cooldown
  EXPECT_EQ(settings.master, 100);
}

TEST_F(PcConfigScreenTest, CooldownHoldsAcceptForTwentyTicks) {
  s().cooldown = 20;
  for (int i = 0; i < 19; ++i) press(kPadA);
  EXPECT_FALSE(s().focus_items);
  press(kPadA);  // the 20th tick counts the cooldown out and accepts
  EXPECT_TRUE(s().focus_items);
}

TEST_F(PcConfigScreenTest, ListScrollsAndDrawsItsMarks) {
  open_page(kPcPagePicture);  // 11 rows
  for (int i = 0; i < 10; ++i) press(kPadDown);
  EXPECT_EQ(s().cursor, 10);
  EXPECT_EQ(s().top, 1);
  ui->clear_draw_list();
  pcconfig_draw_screen(*fe, *ui, true);
  bool up = false, down = false;
  for (const SpriteQuad& q : ui->sprites) {
    up = up || q.texture_ref == kUiImageBase + 3171;
    down = down || q.texture_ref == kUiImageBase + 3170;
  }
  EXPECT_TRUE(up);
  EXPECT_FALSE(down);
  press(kPadDown);  // wraps to the top on a fresh press
  EXPECT_EQ(s().cursor, 0);
  EXPECT_EQ(s().top, 0);
}

TEST_F(PcConfigScreenTest, OptionsPageStepsAndLimits) {
  struct Case {
    int32_t row, start, step, want;
  } cases[] = {
      {1, 250, +1, 255}, {1, 5, -1, 0},     {1, 100, +1, 115}, {2, 10, -1, 0},
      {3, 30, +1, 30},   {3, -32, -1, -32}, {4, 14, +1, 14},   {4, -16, -1, -16},
  };
  for (const Case& c : cases) {
    int32_t* field = c.row == 1   ? &options.music_volume
                     : c.row == 2 ? &options.se_volume
                                  : &options.screen_shift[c.row - 3];
    *field = c.start;
    EXPECT_EQ(pcconfig_change_options_item(*fe, *ui, c.row, c.step), c.start != c.want) << c.row << " " << c.start;
    EXPECT_EQ(*field, c.want) << c.row;
  }
  EXPECT_EQ(ui->picture_offset[1], -16);
  EXPECT_EQ(pcconfig_build_options_item(*fe, 1).bar, 45);  // 115 of 255
  const PcConfigItem vib = pcconfig_build_options_item(*fe, 0);
  EXPECT_EQ(vib.value, "ON");
  EXPECT_TRUE(pcconfig_change_options_item(*fe, *ui, 0, -1));
  EXPECT_EQ(pcconfig_build_options_item(*fe, 0).value, "OFF");
  const PcConfigItem buttons = pcconfig_build_options_item(*fe, 5);
  EXPECT_TRUE(buttons.greyed);
  EXPECT_FALSE(buttons.adjustable);
  EXPECT_FALSE(pcconfig_change_options_item(*fe, *ui, 5, 1));
}

TEST_F(PcConfigScreenTest, CheatsOpenFromGameOnlyWithAGameAndCancelBack) {
  auto world = std::make_unique<World>();
  open_page(kPcPageGame);
  s().cursor = pcconfig_cheats_item_row();
  EXPECT_EQ(pcconfig_build_item(*fe, kPcPageGame, s().cursor).value, "IN A GAME");  // no game yet
  press(kPadA);
  EXPECT_EQ(s().page, kPcPageGame);
  fe->world = world.get();
  fe->state = reinterpret_cast<State*>(world.get());  // only its presence counts
  fe->previous = 26;
  EXPECT_EQ(pcconfig_build_item(*fe, kPcPageGame, s().cursor).value, "OPEN");
  press(kPadA);
  EXPECT_EQ(s().page, kPcPageCheats);
  EXPECT_EQ(s().cursor, 0);
  press(kPadRight);  // INFINITE MONEY on
  EXPECT_EQ(world->story.infinite_money, 1);
  press(kPadB);
  EXPECT_EQ(s().page, kPcPageGame);
  EXPECT_EQ(s().cursor, pcconfig_cheats_item_row());
  fe->previous = 21;  // entered from the title
  EXPECT_FALSE(pcconfig_cheats_available(*fe));
  s().in_game = true;
  fe->previous = 26;
  const PcConfigItem in_fight = pcconfig_build_item(*fe, kPcPageGame, s().cursor);
  EXPECT_EQ(in_fight.value, "NOT IN A FIGHT");
  EXPECT_TRUE(in_fight.greyed);
  EXPECT_EQ(pcconfig_build_item(*fe, kPcPageInput, 3).value, "ON NEXT FIGHT");  // DOUBLE TAP STEP
}

TEST_F(PcConfigScreenTest, StateEndsAtOnceWithoutInstallSettings) {
  fe->install_settings = nullptr;
  pcconfig_update(*fe, *ui);
  EXPECT_EQ(fe->exit_code, 0);
  pcconfig_open_overlay(*fe, *ui, kPcPageOptions);
  EXPECT_FALSE(fe->overlay_open);
}

TEST(PcConfigBindsText, CutsAtSeparatorsUntilItFits) {
  PcArt art;
  art.label_font.space = 10;  // every character 10 wide
  EXPECT_EQ(pcconfig_fit_binds_text(art, "AB/CD/EF", 80), "AB/CD/EF");
  EXPECT_EQ(pcconfig_fit_binds_text(art, "AB/CD/EF", 70), "AB/CD+");
  EXPECT_EQ(pcconfig_fit_binds_text(art, "AB/CD/EF", 30), "AB+");
  EXPECT_EQ(pcconfig_fit_binds_text(art, "ABCDEFGH", 30), "ABCDEFGH");  // nothing to cut at
}

}  // namespace

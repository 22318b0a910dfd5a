// The PC CONFIG screen's runner, page column, item list and drawing, driven
// through the menu pad and the pointer on a front end with fixture images.
#include "src/settings/pcconfig_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/frontend/frontend.h"
#include "src/settings/install_settings.h"
#include "src/settings/pcconfig_pages.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"
#include "tests/fixtures/golden_text.h"
#include "tests/fixtures/pc_art_fixture.h"
#include "tests/fixtures/run_command.h"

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

// FNV-1a over every field of the draw list, field by field (the record has
// padding).
uint64_t draw_list_hash(const std::vector<SpriteQuad>& list) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
  };
  for (const SpriteQuad& q : list) {
    mix(&q.texture_ref, 4), mix(q.uv0, 8), mix(q.uv1, 8), mix(q.uv_size, 8), mix(q.position, 8), mix(q.size, 8);
    mix(&q.colour, 4), mix(&q.opacity, 4), mix(&q.layer, 4), mix(&q.order, 4), mix(q.pivot, 8), mix(&q.angle, 4);
    mix(&q.flags, 4), mix(&q.view, 4), mix(&q.placement, 1), mix(&q.shader_value, 4), mix(q.shader_pair, 8);
    mix(&q.alpha_left, 4), mix(&q.alpha_right, 4);
  }
  return h;
}

void expect_same_quads(const std::vector<SpriteQuad>& got, const std::vector<SpriteQuad>& want, const char* step) {
  ASSERT_EQ(got.size(), want.size()) << step;
  for (size_t i = 0; i < got.size(); ++i) {
    const SpriteQuad &a = got[i], &b = want[i];
    const bool same = a.texture_ref == b.texture_ref && !std::memcmp(a.uv0, b.uv0, 8) &&
                      !std::memcmp(a.uv1, b.uv1, 8) && !std::memcmp(a.uv_size, b.uv_size, 8) &&
                      !std::memcmp(a.position, b.position, 8) && !std::memcmp(a.size, b.size, 8) &&
                      a.colour == b.colour && a.opacity == b.opacity && a.layer == b.layer && a.order == b.order &&
                      !std::memcmp(a.pivot, b.pivot, 8) && a.angle == b.angle && a.flags == b.flags && a.view == b.view;
    EXPECT_TRUE(same) << step << ": sprite " << i << " image " << a.texture_ref - kUiImageBase << " at "
                      << a.position[0] << "," << a.position[1] << " wants image " << b.texture_ref - kUiImageBase
                      << " at " << b.position[0] << "," << b.position[1];
    if (!same) return;
  }
}

// The screen drawn tick after tick (rows of values, bars, pictures and
// buttons, the focus row, a changed value, a pulse later, the listening
// blink, the page column, the overlay) gives the golden draw lists, and each
// equals the same screen drawn once by a front end that never drew before.
TEST_F(PcConfigScreenTest, DrawListsHoldTickAfterTick) {
  PcArt& art = fe->pc_art;
  art.label_font.baseline = 14, art.label_font.space = 7;
  art.button_font.baseline = 16, art.button_font.space = 6;
  for (char c = 'A'; c <= 'Z'; ++c) {
    if (c == 'Q' || c == 'Z') continue;  // composed
    art.label_font.glyphs[uint8_t(c)] = PcArtGlyph{200 + c - 'A', 1, 10 + c % 3, 14 - c % 2, 18};
    art.button_font.glyphs[uint8_t(c)] = PcArtGlyph{230 + c - 'A', 0, 11 + c % 2, 16, 30};
  }
  for (char c = '0'; c <= '9'; ++c) art.label_font.glyphs[uint8_t(c)] = PcArtGlyph{260 + c - '0', 0, 8, 12, 16};
  art.label_font.glyphs['.'] = PcArtGlyph{270, 0, 3, 14, 18};
  art.lit[230] = 280, art.lit[234] = 281;
  ui->images.images[200 + 'R' - 'A'].x1 = 40;  // one glyph picture of its own size
  ui->frame_counter = 5;

  std::string lines;
  auto check = [&](const char* step) {
    const PcConfigScreen before = fe->pc_config;  // the help ticker moves as it draws
    ui->clear_draw_list();
    pcconfig_draw_screen(*fe, *ui, true);
    const std::vector<SpriteQuad> got = ui->sprites;
    char line[96];
    std::snprintf(line, sizeof line, "%s %zu %016llx\n", step, got.size(),
                  static_cast<unsigned long long>(draw_list_hash(got)));
    lines += line;
    auto fresh = std::make_unique<FrontEnd>();
    fresh->install_settings = &settings;
    fresh->game_options = &options;
    fresh->current = kStatePcConfig;
    fresh->pc_art = fe->pc_art;
    fresh->pc_config = before;
    fresh->pc_config.drawn = PcConfigDrawCache{};
    ui->clear_draw_list();
    pcconfig_draw_screen(*fresh, *ui, true);
    expect_same_quads(got, ui->sprites, step);
  };
  open_page(kPcPageSound);
  s().cursor = 1;
  check("sound");
  check("sound_again");
  press(kPadRight);  // the focus row's value changes
  check("sound_changed");
  ui->frame_counter += 7;  // pulses later in their wave
  check("sound_later");
  press(kPadDown);
  check("sound_down");
  open_page(kPcPageInput);
  s().cursor = 2;
  check("input");
  open_page(kPcPageBindings);
  s().cursor = 2;
  check("bindings");
  s().listening = true;
  check("bindings_listening");
  s().listening = false;
  open_page(kPcPagePicture);
  s().cursor = 10, s().top = 1;
  check("picture_scrolled");
  s().focus_items = false;
  check("page_column");
  pcconfig_open_overlay(*fe, *ui, kPcPageOptions);
  s().focus_items = true;
  ui->overlay = true;
  check("overlay_options");
  ui->overlay = false;
  check("overlay_not_marked");

  const std::string path = fixtures::source_path(GOLDEN_DIR) + "/pcconfig_draw_lists.txt";
  std::string golden;
  if (fixtures::golden_text(path, lines, golden)) GTEST_SKIP() << "wrote " << path;
  EXPECT_EQ(lines, golden);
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

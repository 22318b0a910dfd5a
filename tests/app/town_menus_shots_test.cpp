// The music shop's chart page, the media player's catalogue and the record
// screen's rumble page in the real program under Xvfb, against references
// painted with ImageMagick from the fixture's solid pictures (glyphs,
// numbers and moving parts masked), and the record's tournament menu with
// tournament 49 won, whose trophy spins, against a golden capture
// (tests/app/golden/town_record_trophy.png; DUSK_UPDATE_GOLDENS=1 writes it again).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/program_route.h"
#include "tests/fixtures/capture_checks.h"
#include "tests/fixtures/run_command.h"
#include "tests/fixtures/screen_pictures.h"
#include "tests/fixtures/town_menu_pictures.h"

namespace town_menus_shots_test {

using fixtures::kTownMenus;
using fixtures::ScreenBox;
using fixtures::solid_box;
using fixtures::state_lines;

constexpr uint32_t kMaskColour = 0xFF00FF;

struct TownMenusShots : program_route::ProgramRoute {
  TownMenusShots() : ProgramRoute("town_menus_shots_data") {}
  void SetUp() override {
    ProgramRoute::SetUp();
    fixtures::add_town_menu_pictures(data);
  }
};

// The header band under the counters and the song line, and the music
// ticker: glyphs and numbers everywhere the screens write them.
const ScreenBox kHeaderLine{0, 38, 640, 34, kMaskColour};
const ScreenBox kMusicTicker{0, 414, 640, 32, kMaskColour};

// The shop's chart tab 2 on its last page, which holds one row (songs 72
// to 77) moved down 39, the cursor wrapped onto its column 5, song 77 (a
// new game's) owned. Masked: the rank line and the page numbers.
std::vector<ScreenBox> chart_page(std::vector<ScreenBox>& masks) {
  const fixtures::TownMenusLayout& l = kTownMenus;
  masks = {kHeaderLine, kMusicTicker, {48, 242, 294, 26, kMaskColour}, {520, 164, 90, 26, kMaskColour}};
  std::vector<ScreenBox> b = {solid_box(l.shop_backdrop, 0, 0),
                              solid_box(l.shop_head_a, float(l.head_a_at[0]), float(l.head_a_at[1])),
                              solid_box(l.shop_head_b, float(l.head_b_at[0]), float(l.head_b_at[1])),
                              solid_box(l.grid_panel, float(l.grid_panel_at[0]), float(l.grid_panel_at[1])),
                              solid_box(l.help_panel, float(l.help_panel_at[0]), float(l.help_panel_at[1])),
                              solid_box(l.page_panel, float(l.page_panel_at[0]), float(l.page_panel_at[1]))};
  constexpr float kDown = 39;
  for (int c = 0; c < 6; ++c)
    b.push_back(solid_box(l.cell_back, float(l.cell_back_at[0] + 80 * c), l.cell_back_at[1] + kDown));
  b.push_back(solid_box(l.left_arrow, float(l.left_arrow_at[0]), float(l.left_arrow_at[1])));
  b.push_back(solid_box(l.right_arrow, float(l.right_arrow_at[0]), float(l.right_arrow_at[1])));
  for (int c = 0; c < 6; ++c)
    b.push_back(solid_box(l.song_picture + 72 + c, float(l.song_at[0] + 80 * c), l.song_at[1] + kDown));
  b.push_back(solid_box(l.owned_mark, float(l.owned_at[0] + 80 * 5), l.owned_at[1] + kDown));
  b.push_back(solid_box(l.shop_cursor, float(l.cursor_at[0] + 80 * 5), l.cursor_at[1] + kDown));
  return b;
}

// The media player's catalogue for playlist 0 (song 77) with songs 0 to 15
// owned and new, so 17 owned rows on two pages: page 0 lists songs 0 to 14,
// each with its new mark, the cursor on cell 0, every hint, both page
// arrows grey, the playlist's fill mark one song along, and playlist 0's
// label over the panel's while its name is empty. Masked: the title, the
// playlist's numbers and each cell's number.
std::vector<ScreenBox> catalogue(std::vector<ScreenBox>& masks) {
  const fixtures::TownMenusLayout& l = kTownMenus;
  masks = {kHeaderLine, kMusicTicker, {200, 105, 240, 26, kMaskColour}, {20, 143, 600, 24, kMaskColour}};
  for (int i = 0; i < 15; ++i)
    masks.push_back({float(99 + 47 * (i % 5) - 34), float(247 + 30 * (i / 5) - 2), 36, 20, kMaskColour});
  std::vector<ScreenBox> b = {
      solid_box(l.media_backdrop, 0, 0),
      solid_box(l.media_band, 0, 0),
      solid_box(l.media_static, float(l.media_static_at[0]), float(l.media_static_at[1])),
      solid_box(l.panel_frame, float(l.panel_frame_at[0]), float(l.panel_frame_at[1])),
      solid_box(l.catalogue_frame, float(l.catalogue_frame_at[0]), float(l.catalogue_frame_at[1])),
      solid_box(l.done_panel, float(l.done_panel_at[0]), float(l.done_panel_at[1])),
      solid_box(l.random_off, float(l.random_at[0]), float(l.random_at[1])),
      solid_box(l.panel_label, float(l.panel_label_at[0]), float(l.panel_label_at[1])),
      solid_box(l.list_label, float(l.panel_label_at[0]), float(l.panel_label_at[1])),
      solid_box(l.catalogue_back, float(l.catalogue_back_at[0]), float(l.catalogue_back_at[1]))};
  for (int h = 0; h < 4; ++h) {
    b.push_back(solid_box(l.hint + h, float(l.hint_at[0]), float(l.hint_at[1] + 30 * h)));
    b.push_back(solid_box(l.hint_text + h, float(l.hint_text_at[0]), float(l.hint_text_at[1] + 30 * h)));
  }
  b.push_back(solid_box(l.media_arrow_left, 58, 250, 0x808080));
  b.push_back(solid_box(l.media_arrow_right, 331, 250, 0x808080));
  for (int i = 0; i < 15; ++i)
    b.push_back(solid_box(l.new_mark, float(l.new_mark_at[0] + 47 * (i % 5)), float(l.new_mark_at[1] + 30 * (i / 5))));
  b.push_back(solid_box(l.fill_mark, float(l.fill_mark_at[0] + 45), float(l.fill_mark_at[1])));
  b.push_back(solid_box(l.media_cursor, float(l.media_cursor_at[0]), float(l.media_cursor_at[1])));
  return b;
}

// The record's rumble page at rest: the menu's panel and items dimmed to a
// quarter under the page's art, the header band and the page's title.
// Masked: the eleven rows' labels and values, with the values' units past
// their right edge.
std::vector<ScreenBox> rumble_page(std::vector<ScreenBox>& masks) {
  const fixtures::TownMenusLayout& l = kTownMenus;
  masks = {{0, 40, 640, 30, kMaskColour}, kMusicTicker, {80, 120, 480, 246, kMaskColour}};
  constexpr float kDimmed = 64.0f / 255;
  std::vector<ScreenBox> b = {
      solid_box(l.record_backdrop, 0, 0),
      solid_box(l.record_panel, float(l.record_panel_at[0]), float(l.record_panel_at[1]), 0xFFFFFF, kDimmed)};
  for (int i = 0; i < 4; ++i)
    b.push_back(solid_box(l.record_item + i, float(l.record_item_at[0]), float(l.record_item_at[1] + 40 * i), 0xFFFFFF,
                          kDimmed));
  b.push_back(solid_box(l.rumble_art, 57, 93));
  b.push_back(solid_box(l.record_band, 0, 0));
  b.push_back(solid_box(l.rumble_title, float(l.rumble_title_at[0]), float(l.rumble_title_at[1])));
  return b;
}

void expect_matches(const std::string& out_dir, const char* name, const std::vector<ScreenBox>& boxes,
                    const std::vector<ScreenBox>& masks, const std::string& text) {
  SCOPED_TRACE(name);
  const std::string file = out_dir + "/" + name;
  ASSERT_TRUE(std::filesystem::exists(file)) << text;
  EXPECT_EQ(fixtures::screen_shot_differing_pixels(file, boxes, masks), 0)
      << file << " against " << out_dir << "/ref_" << name;
}

// States in hexadecimal: 0x14 the shop, 0x21 the media player. The shop's
// menu has slid in by update 220; item 3 is chart tab 2.
TEST_F(TownMenusShots, TheChartPageAndTheCatalogueMatchTheirSolidPictures) {
  int code = -1;
  const std::string shop =
      run("14 220 right\n14 10 right\n14 10 right\n14 10 a\n14 30 left\n14 40 shot:chart.png\n"
          "14 5 quit\n",
          "14", "KESTRELGRIND_DEV_FAST=8", code);
  ASSERT_EQ(code, 0) << shop;
  EXPECT_EQ(state_lines(shop), std::vector<int>{0x14}) << shop;
  std::vector<ScreenBox> masks;
  const std::vector<ScreenBox> chart = chart_page(masks);
  expect_matches(out_dir, "chart.png", chart, masks, shop);

  // The catalogue's frame has opened by 1.15 s.
  const std::string media = run("21 300 down\n21 20 a\n21 40 a\n21 100 shot:catalogue.png\n21 5 quit\n", "21",
                                "KESTRELGRIND_DEV_FAST=8 KESTRELGRIND_DEV_SONGS=16", code);
  ASSERT_EQ(code, 0) << media;
  const std::vector<ScreenBox> cells = catalogue(masks);
  expect_matches(out_dir, "catalogue.png", cells, masks, media);
}

// The golden trophy capture may differ in this many pixels beyond a 2 %
// colour distance: lavapipe's rasterisation of the turned quad's edges.
constexpr long kTrophyShotPixels = 400;

// State 0x1d, the record screen, with tournament 49 won: its rumble page,
// then the tournament menu, whose trophy (the fixture's single-sided quad,
// model 5000) has turned 0.02 an update since the menu's title unfolded,
// still facing the camera. Validation layers on.
TEST_F(TownMenusShots, TheRumblePageMatchesAndTheTournamentMenuShowsItsTrophy) {
  const program_route::ValidationOn validation(out_dir);
  int code = -1;
  const std::string text =
      run("1d 100 a\n1d 250 shot:rumble.png\n1d 5 b\n1d 20 down\n1d 10 a\n1d 40 shot:trophy.png\n1d 5 quit\n", "1d",
          "KESTRELGRIND_DEV_FAST=8 KESTRELGRIND_DEV_WON=49", code);
  ASSERT_EQ(code, 0) << text;
  EXPECT_EQ(render_test::validation_errors(validation.log), "");
  std::vector<ScreenBox> masks;
  const std::vector<ScreenBox> rumble = rumble_page(masks);
  expect_matches(out_dir, "rumble.png", rumble, masks, text);

  const std::string shot = out_dir + "/trophy.png", golden = fixtures::source_path(GOLDEN_DIR) + "/town_record_trophy.png";
  ASSERT_TRUE(std::filesystem::exists(shot)) << text;
  // The trophy stands over the backdrop, below and right of the stamps.
  int status = -1;
  const std::string pixels = fixtures::command_output(
      "convert '" + shot + "' -format '%[pixel:p{900,680}] %[pixel:p{1100,860}]' info:", "", &status);
  ASSERT_EQ(status, 0);
  const size_t space = pixels.find(' ');
  ASSERT_NE(space, std::string::npos) << pixels;
  EXPECT_NE(pixels.substr(0, space), pixels.substr(space + 1)) << "no trophy in " << shot;
  if (std::getenv("DUSK_UPDATE_GOLDENS")) {
    std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
    return;
  }
  const long differing = render_test::compare_ae(shot, golden, "2%");
  EXPECT_GE(differing, 0);
  EXPECT_LE(differing, kTrophyShotPixels) << shot << " against " << golden;
}

}  // namespace town_menus_shots_test

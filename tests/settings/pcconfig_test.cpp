// The PC CONFIG pieces other screens place: boxes, pause entries and the
// options menu's entry.
#include <gtest/gtest.h>

#include <memory>

#include "src/frontend/frontend.h"
#include "src/settings/pcconfig.h"
#include "src/ui/anchors.h"
#include "src/ui/ui_kit.h"
#include "tests/fixtures/pc_art_fixture.h"
#include "src/settings/install_settings.h"
#include "src/settings/pcconfig_screen.h"

namespace {

// The boxes sit on a grid of 192 by 40 buttons with rows 42 apart, so one column puts entry 2 at
// 300 + 2 * 42 = 384. In two columns the even entries start at x 122 and the odd ones at 326. The
// box follows from the index alone: entry 3 still gets one although the count is 3.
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

// The button may be built from several quads, so the test checks that they share one image, lit or
// not, and stay between x 40 and 40 + 192 = 232.
TEST(PcConfigOptionsEntry, APcConfigButtonLitOrNot) {
  auto fe = std::make_unique<FrontEnd>();
  auto ui = std::make_unique<Ui>();
  pc_art_fixture_images(*ui);
  fe->pc_art.loaded = true;
  for (bool lit : {true, false}) {
    ui->clear_draw_list();
    pcconfig_draw_options_entry(*fe, *ui, 40, 100, lit, 300, 0);
    // Without this an empty draw list would skip the loop below and pass.
    ASSERT_FALSE(ui->sprites.empty());
    for (const SpriteQuad& q : ui->sprites) {
      EXPECT_EQ(q.texture_ref, kUiImageBase + (lit ? kPcButtonLitImage : kPcButtonImage));
      EXPECT_EQ(q.layer, 300u);
      EXPECT_GE(q.position[0], 40);
      EXPECT_LE(q.position[0] + q.size[0], 232);
    }
  }
}

}  // namespace

namespace {

// The overlay survives an update while the fight is both running and paused; losing either flag
// closes it.
TEST(PcConfigOverlay, ClosesOnceItsPauseOrFightEnds) {
  auto fe = std::make_unique<FrontEnd>();
  auto ui = std::make_unique<Ui>();
  struct Case {
    uint8_t running, paused;
    bool open_after;
  } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}, {0, 0, false}};
  for (const Case& c : cases) {
    // Opened again for each case, since the case before may have closed it.
    fe->overlay_open = true;
    fe->fight.fight_running = c.running;
    fe->fight.fight_paused = c.paused;
    pcconfig_update_overlay(*fe, *ui);
    EXPECT_EQ(fe->overlay_open, c.open_after) << int(c.running) << int(c.paused);
  }
  // An update with the overlay already closed must leave it closed.
  fe->overlay_open = false;
  pcconfig_update_overlay(*fe, *ui);
  EXPECT_FALSE(fe->overlay_open);
}

}  // namespace

namespace {

// A front end in a paused fight with install settings present. The overlay needs both: it does not
// open without the settings, and its update closes it once the fight stops running or being
// paused.
class PcConfigPause : public ::testing::Test {
 protected:
  void SetUp() override {
    fe = std::make_unique<FrontEnd>();
    ui = std::make_unique<Ui>();
    pc_art_fixture_images(*ui);
    fe->pc_art.loaded = true;
    fe->install_settings = &settings;
    fe->fight.fight_running = 1;
    fe->fight.fight_paused = 1;
  }
  // A reference into the front end's links, so a test can place the cursor as well as read it.
  int32_t& cursor() { return frontend_pcconfig_links(*fe).pause_cursor; }
  std::unique_ptr<FrontEnd> fe;
  std::unique_ptr<Ui> ui;
  InstallSettings settings;
};

TEST_F(PcConfigPause, EntriesOpenTheOverlayOnTheirPages) {
  struct Case {
    int entry;
    int32_t page;
    bool music;
  } cases[] = {{0, kPcPageOptions, false}, {1, kPcPageScreen, false}, {2, kPcPageMusic, true}};
  for (const Case& c : cases) {
    // Closed first, so that finding it open proves this entry opened it.
    fe->overlay_open = false;
    ui->pad.pressed = kPadA;
    pcconfig_activate_pause_entry(*fe, *ui, c.entry);
    EXPECT_TRUE(fe->overlay_open) << c.entry;
    EXPECT_TRUE(fe->pc_config.in_game);
    EXPECT_EQ(fe->pc_config.page, c.page);
    EXPECT_EQ(fe->pc_config.music_mode, c.music);
    EXPECT_EQ(ui->pad.pressed, 0);  // used up
  }
  fe->install_settings = nullptr;  // without install settings nothing opens
  fe->overlay_open = false;
  pcconfig_activate_pause_entry(*fe, *ui, 1);
  EXPECT_FALSE(fe->overlay_open);
}

TEST_F(PcConfigPause, TwoColumnsMoveByRowAndColumnAndActivate) {
  // Two-column cursors count from the PC CONFIG entries themselves, so 1 is the right half of the
  // first row. Down from there points at slot 3, which has no entry, and the cursor lands on 2.
  cursor() = 1;  // PC CONFIG
  ui->pad.pressed = ui->pad.repeat = kPadDown;
  pcconfig_pause_entries_update(*fe, *ui, false);
  EXPECT_EQ(cursor(), 2);  // MUSIC, the last of three
  EXPECT_FALSE(fe->overlay_open);
  // Drops the held Down as well, so the next update sees A alone.
  ui->pad = PadState{};
  ui->pad.pressed = kPadA;
  pcconfig_pause_entries_update(*fe, *ui, false);
  EXPECT_TRUE(fe->overlay_open);
  EXPECT_TRUE(fe->pc_config.music_mode);
  // While the overlay is open the entries neither move nor draw.
  ui->clear_draw_list();
  ui->pad.pressed = ui->pad.repeat = kPadUp;
  pcconfig_pause_entries_update(*fe, *ui, false);
  EXPECT_EQ(cursor(), 2);
  EXPECT_TRUE(ui->sprites.empty());
}

TEST_F(PcConfigPause, OneColumnDrawsButtonsWithTheCursorsEntryLit) {
  // In one column the cursor also counts the two entries above, so 3 means entry 3 - 2 = 1, whose
  // box starts at 300 + 42 = 342.
  cursor() = 3;  // the pause's two entries first: PC CONFIG
  pcconfig_pause_entries_update(*fe, *ui, true);
  int lit = 0, unlit = 0;
  for (const SpriteQuad& q : ui->sprites) {
    EXPECT_EQ(q.layer, 4099u);
    lit += q.texture_ref == kUiImageBase + kPcButtonLitImage;
    unlit += q.texture_ref == kUiImageBase + kPcButtonImage;
    if (q.texture_ref != kUiImageBase + kPcButtonLitImage) continue;
    EXPECT_GE(q.position[1], 342);  // PC CONFIG's box, the second of the column
    EXPECT_LT(q.position[1], 382);
  }
  EXPECT_GT(lit, 0);
  EXPECT_GT(unlit, lit);  // two unlit buttons, one lit
}

TEST_F(PcConfigPause, OverlayRunsOverThePauseAndTakesItsInput) {
  pcconfig_open_overlay(*fe, *ui, kPcPageScreen);
  ui->pad.pressed = ui->pad.repeat = kPadDown;  // to PICTURE
  pcconfig_update_overlay(*fe, *ui);
  EXPECT_EQ(fe->pc_config.page, kPcPagePicture);
  EXPECT_EQ(ui->pad.pressed, 0);  // the pause below sees nothing
  EXPECT_FALSE(ui->sprites.empty());
  // The update before used up the pad, so each step presses its button anew.
  ui->pad.pressed = kPadB;  // EXIT selected
  pcconfig_update_overlay(*fe, *ui);
  ui->pad.pressed = kPadB;  // and left
  pcconfig_update_overlay(*fe, *ui);
  EXPECT_FALSE(fe->overlay_open);
}

// In versus every joined seat drives the overlay, but not while the
// bug-report form has the pad; what the overlay handles stamps the idle timer.
TEST_F(PcConfigPause, VersusSeatsDriveTheOverlayAndStampTheIdleTimer) {
  fe->versus = 1;
  fe->lobby.joined[2] = 1;
  // Seat 2 has joined and moves SCREEN to PICTURE; seat 1 has not, and with the form open even
  // seat 2 leaves the page alone.
  struct Case {
    int seat;
    int32_t form;
    int32_t page;
  } cases[] = {{2, kReportClosed, kPcPagePicture}, {1, kReportClosed, kPcPageScreen}, {2, kReportForm, kPcPageScreen}};
  for (const Case& c : cases) {
    // Opening again puts the page back on SCREEN, whatever the case before selected.
    pcconfig_open_overlay(*fe, *ui, kPcPageScreen);
    fe->report_screen.mode = c.form;
    ui->frame_counter = 500;
    // The shared pad is emptied so that a page change can come from the seat's pad alone.
    ui->pad = PadState{};
    ui->pads[c.seat].pressed = ui->pads[c.seat].repeat = kPadDown;
    pcconfig_update_overlay(*fe, *ui);
    EXPECT_EQ(fe->pc_config.page, c.page) << c.seat << c.form;
    ui->pads[c.seat] = PadState{};
  }
  fe->report_screen.mode = kReportClosed;
  // Zeroed so that the 900 read below must come from the close, which stamps the current frame
  // counter.
  ui->last_activity = 0;
  ui->frame_counter = 900;
  pcconfig_close_overlay(*fe, *ui);
  EXPECT_EQ(ui->last_activity, 900u);
}

}  // namespace

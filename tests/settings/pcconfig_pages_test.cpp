// The install-setting pages of PC CONFIG: rows, value texts, bars and flags,
// steps along lists and ranges, what is written, and DEFAULT.
#include "src/settings/pcconfig_pages.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "src/reports/reports_internal.h"
#include "src/settings/display_modes.h"
#include "src/settings/install_settings.h"
#include "src/settings/pcconfig_help.h"
#include "src/ui/ui_kit.h"
#include "tests/settings/fake_displays.h"

namespace {

// True when the settings were written (and so published) since the last call.
bool written() {
  // Writing the settings also publishes them to the report state, so text there means a write took
  // place. Clearing it afterwards makes the next call answer only for what follows.
  const bool w = !report_settings().empty();
  report_set_settings({});
  return w;
}

class PcConfigPages : public ::testing::Test {
 protected:
  // The report state outlives a single test, so anything an earlier one published is dropped
  // before this one starts.
  void SetUp() override { written(); }
  // The row of an item on its page.
  static int32_t row(int32_t page, int32_t item) {
    for (int32_t r = 0; r < pcconfig_page_item_count(page); ++r)
      if (pcconfig_page_item(page, r) == item) return r;
    // No such item on the page. The item and change helpers pass this on as the row, so a test
    // must name an item the page really has.
    return -1;
  }
  // Tests name items by id and let row find the place, because rows shift: the cheats row is 3
  // here but 5 once crash reports are available.
  PcConfigItem item(int32_t page, int32_t it) { return pcconfig_build_page_item(s, page, row(page, it)); }
  bool change(int32_t page, int32_t it, int32_t step) {
    return pcconfig_change_page_item(s, page, row(page, it), step);
  }
  InstallSettings s;
};

TEST_F(PcConfigPages, RowsOfEachPage) {
  EXPECT_EQ(pcconfig_page_item_count(kPcPageScreen), 9);
  EXPECT_EQ(pcconfig_page_item_count(kPcPagePicture), 11);
  EXPECT_EQ(pcconfig_page_item_count(kPcPageSound), 6);
  EXPECT_EQ(pcconfig_page_item_count(kPcPageInput), 10);
  EXPECT_EQ(pcconfig_page_item_count(kPcPageGame), 5);  // no report service here
  EXPECT_EQ(pcconfig_page_item_count(kPcPageBindings), 0);
  EXPECT_EQ(pcconfig_cheats_item_row(), 3);
  EXPECT_EQ(pcconfig_page_item(kPcPageGame, 4), kPcItemDefault);
  EXPECT_EQ(pcconfig_music_item_row(), 4);
  EXPECT_TRUE(pcconfig_is_music_item(kPcPageSound, 4));
  EXPECT_TRUE(pcconfig_is_pad_item(kPcPageInput, 7));
  EXPECT_TRUE(pcconfig_is_next_fight_item(kPcPagePicture, 3));
  EXPECT_TRUE(pcconfig_is_next_fight_item(kPcPageInput, 3));
  EXPECT_TRUE(pcconfig_is_cheats_item(kPcPageGame, 3));
  // SCREEN has nine rows, 0 to 8, so 9 is the first one past the end. It comes back blank and
  // without a bar instead of failing.
  const PcConfigItem past = pcconfig_build_page_item(s, kPcPageScreen, 9);
  EXPECT_TRUE(past.label.empty());
  EXPECT_EQ(past.bar, -1);
  const PcConfigItem first = pcconfig_build_page_item(s, kPcPageScreen, 0);
  EXPECT_EQ(first.label, "DISPLAY MODE");
  EXPECT_EQ(first.help, "Window, borderless over the desktop, or fullscreen at a mode of its own.");
}

// The bar shows a place within the item's range, not the value itself: brightness 120 gives 70 and
// a field of view of 84 gives 4, while a volume of 100 fills it at 100. A bar of -1 means the row
// has none. Items the test doesn't set are expected at their defaults, and rows that open a page
// or restore defaults are not adjustable.
TEST_F(PcConfigPages, ValuesBarsAndFlags) {
  s.video.fov = 84;
  s.video.brightness = 120;
  s.video.anisotropy = 1;
  s.frame_cap = 0;
  s.video.hud_width = 40;
  s.conversations_skip = true;
  struct Case {
    int32_t page, item;
    const char* value;
    int32_t bar;
    bool adjustable;
  } cases[] = {
      {kPcPageScreen, 0, "WINDOW", -1, true}, {kPcPageScreen, 3, "ON", -1, true},
      {kPcPageScreen, 4, "MAX", -1, true},    {kPcPageScreen, 6, "40", 40, true},
      {kPcPageScreen, 38, "", -1, false},     {kPcPagePicture, 9, "OFF", -1, true},
      {kPcPagePicture, 10, "WIDE", -1, true}, {kPcPagePicture, 12, "120", 70, true},
      {kPcPagePicture, 15, "84", 4, true},    {kPcPagePicture, 16, "TRILINEAR", -1, true},
      {kPcPageSound, 18, "100", 100, true},   {kPcPageSound, 36, "OPEN", -1, false},
      {kPcPageInput, 23, "NORMAL", -1, true}, {kPcPageInput, 24, "MOUSE", -1, true},
      {kPcPageInput, 29, "PAD", -1, true},    {kPcPageInput, 30, "100", 100, true},
      {kPcPageGame, 31, "SKIP", -1, true},    {kPcPageGame, 32, "SHOW", -1, true},
      {kPcPageGame, 37, "OPEN", -1, false},
  };
  for (const Case& c : cases) {
    const PcConfigItem it = item(c.page, c.item);
    EXPECT_EQ(it.value, c.value) << c.item;
    EXPECT_EQ(it.bar, c.bar) << c.item;
    EXPECT_EQ(it.adjustable, c.adjustable) << c.item;
    EXPECT_FALSE(it.greyed) << c.item;
  }
}

TEST_F(PcConfigPages, StepsSnapToListsAndStopAtLimitsWithoutWriting) {
  struct Case {
    int32_t page, item, step;
    const char* before;  // set through the first step's snap
    const char* after;
    bool changed;
  } cases[] = {
      {kPcPageScreen, 4, -1, "MAX", "MAX", false},  // MAX stepped left stays
      {kPcPageScreen, 4, +1, "MAX", "30", true},   {kPcPageScreen, 0, -1, "WINDOW", "FULLSCREEN", true},
      {kPcPageSound, 18, +1, "100", "100", false},  // at its top
      {kPcPageSound, 18, -1, "100", "95", true},   {kPcPagePicture, 12, +1, "100", "105", true},
      {kPcPageInput, 22, -1, "100", "90", true},   {kPcPageInput, 28, -1, "0", "0", false},
      {kPcPageGame, 33, -1, "ON", "OFF", true},  // a toggle, whichever way
  };
  for (const Case& c : cases) {
    InstallSettings fresh;
    // Starts each case from default settings, so the cases don't depend on their order, and the
    // "before" text doubles as a check of the default.
    s = fresh;
    EXPECT_EQ(item(c.page, c.item).value, c.before) << c.item;
    EXPECT_EQ(change(c.page, c.item, c.step), c.changed) << c.item;
    // The return value and the write must agree: a refused step leaves the settings unwritten. The
    // call also clears the mark for the next case.
    EXPECT_EQ(written(), c.changed) << c.item;
    EXPECT_EQ(item(c.page, c.item).value, c.after) << c.item;
  }
  EXPECT_FALSE(change(kPcPageScreen, 3, 0));  // a step of 0
  EXPECT_FALSE(written());
  // A stored value between list entries snaps to the nearest on the first step.
  s.frame_cap = 100;
  EXPECT_TRUE(change(kPcPageScreen, 4, +1));
  // 100 is not in the list. A step right lands on 120 and a step left, below, on 75, so the odd
  // value is gone after one step.
  EXPECT_EQ(s.frame_cap, 120);
  s.frame_cap = 100;
  EXPECT_TRUE(change(kPcPageScreen, 4, -1));
  EXPECT_EQ(s.frame_cap, 75);
  s.video.anisotropy = 1;  // nearest 0 and 2 tie: the smaller
  EXPECT_TRUE(change(kPcPagePicture, 16, +1));
  // The snap comes before the step: 1 becomes 0, and one step right from there is 2.
  EXPECT_EQ(item(kPcPagePicture, 16).value, "ANISOTROPIC 2");
  // Clears the mark left by the steps above, so the check after the refused render scale step sees
  // only that step.
  written();
  s.video.render_scale = 200;
  EXPECT_FALSE(change(kPcPagePicture, 8, +1));
  EXPECT_FALSE(written());
  s.video.fov = 130;
  EXPECT_TRUE(change(kPcPagePicture, 15, -1));
  // The field of view moves by 2, from 130 to 128.
  EXPECT_EQ(s.video.fov, 128);
}

// Moves settings on all five pages away from their defaults, then accepts each page's DEFAULT row.
// Each accept must write by itself, and together they must bring back the values of a newly made
// InstallSettings.
TEST_F(PcConfigPages, DefaultPutsEachPageBack) {
  s.frame_cap = 60;
  s.show_fps = true;
  s.video.hud_size = 70;
  s.video.fov = 100;
  s.video.soft_focus = false;
  s.master = 5;
  s.mute_unfocused = false;
  s.mouse_sensitivity = 300;
  s.left_dead_zone = 5;
  s.outer_dead_zone = 30;
  s.focus_pause = false;
  s.battle_chatter_skip = true;
  EXPECT_FALSE(pcconfig_accept_page_item(s, kPcPageScreen, 0));  // only DEFAULT acts
  EXPECT_FALSE(written());
  for (int32_t page : {kPcPageScreen, kPcPagePicture, kPcPageSound, kPcPageInput, kPcPageGame}) {
    EXPECT_TRUE(pcconfig_accept_page_item(s, page, row(page, kPcItemDefault))) << page;
    EXPECT_TRUE(written()) << page;
  }
  // Comparing with a fresh object instead of fixed numbers keeps the test right when a default
  // changes.
  const InstallSettings d;
  EXPECT_EQ(s.frame_cap, d.frame_cap);
  EXPECT_EQ(s.show_fps, d.show_fps);
  EXPECT_EQ(s.video.hud_size, d.video.hud_size);
  EXPECT_EQ(s.video.fov, d.video.fov);
  EXPECT_EQ(s.video.soft_focus, d.video.soft_focus);
  EXPECT_EQ(s.master, d.master);
  EXPECT_EQ(s.mute_unfocused, d.mute_unfocused);
  EXPECT_EQ(s.mouse_sensitivity, d.mouse_sensitivity);
  EXPECT_EQ(s.left_dead_zone, d.left_dead_zone);
  EXPECT_EQ(s.outer_dead_zone, d.outer_dead_zone);
  EXPECT_EQ(s.focus_pause, d.focus_pause);
  EXPECT_EQ(s.battle_chatter_skip, d.battle_chatter_skip);
}

// Giving the report service a folder and an endpoint adds two rows ahead of the cheats row, so
// GAME grows from 5 to 7 rows. The consent lives in the report state and not in the install
// settings, which is why switching it must leave written() false.
TEST_F(PcConfigPages, CrashReportsSwitchTheConsentWithoutWritingSettings) {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("pcconfig_pages_" + std::to_string(getpid()) + "/")).string();
  // A reference to state shared by the whole process, so what is set here stays set for later
  // tests until it is cleared below.
  ReportSettings& r = report_settings_state();
  r.reports_folder = folder;
  r.endpoint = "http://127.0.0.1:9/none";
  r.consent.store(kConsentOff);
  EXPECT_EQ(pcconfig_page_item_count(kPcPageGame), 7);
  EXPECT_EQ(pcconfig_cheats_item_row(), 5);
  EXPECT_TRUE(pcconfig_is_report_item(kPcPageGame, 4));
  EXPECT_EQ(item(kPcPageGame, kPcItemCrashReports).value, "OFF");
  EXPECT_TRUE(change(kPcPageGame, kPcItemCrashReports, +1));
  EXPECT_EQ(report_consent_state(), kConsentOn);
  EXPECT_EQ(item(kPcPageGame, kPcItemCrashReports).value, "SEND");
  EXPECT_FALSE(written());
  EXPECT_TRUE(change(kPcPageGame, kPcItemCrashReports, -1));
  EXPECT_EQ(report_consent_state(), kConsentOff);
  EXPECT_FALSE(written());
  // Reporting is shut down before its endpoint and folder are cleared and the folder is deleted.
  // With both empty, GAME goes back to the 5 rows that the other tests count on.
  report_shutdown();
  r.endpoint.clear();
  r.reports_folder.clear();
  std::filesystem::remove_all(folder);
}

TEST(PcConfigPageDisplays, ResolutionAndRefreshFollowTheModeAndTheDisplay) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    // The inner block ends the fake displays' lifetime before the video subsystem is shut down.
    settings_test::FakeDisplays fake;
    fake.add("Main", {0, 0, 1920, 1080},
             {settings_test::fake_mode(1920, 1080, 60000, 1001), settings_test::fake_mode(1280, 720, 60004, 1000),
              settings_test::fake_mode(1280, 720, 50)});
    InstallSettings s;
    s.start_width = 1280;
    s.start_height = 720;
    s.window = SDL_CreateWindow("pages", 100, 100, 1280, 720, 0);
    ASSERT_NE(s.window, nullptr) << SDL_GetError();
    s.display_name = "Main";
    // Builds the row anew on each call, so it follows the changes made to s between the checks.
    auto refresh = [&] { return pcconfig_build_page_item(s, kPcPageScreen, 2); };
    EXPECT_TRUE(refresh().greyed);  // windowed: the desktop's rate
    s.window_mode = kSettingsBorderless;
    // Borderless takes the desktop's size, so the resolution row is greyed and a step on it is
    // refused as well.
    EXPECT_TRUE(pcconfig_build_page_item(s, kPcPageScreen, 1).greyed);
    EXPECT_FALSE(pcconfig_change_page_item(s, kPcPageScreen, 1, +1));
    s.window_mode = kSettingsFullscreen;
    s.fullscreen_width = 1920;
    s.fullscreen_height = 1080;
    EXPECT_EQ(pcconfig_build_page_item(s, kPcPageScreen, 1).value, "1920x1080");
    // The mode's rate is the fraction 60000 / 1001 = 59.94, shown with its decimals, while 60.004
    // further down is shown as plain 60.
    EXPECT_EQ(refresh().value, "59.94 HZ");
    EXPECT_TRUE(refresh().greyed);  // one rate at that size
    s.fullscreen_width = 1280;
    s.fullscreen_height = 720;
    s.fullscreen_refresh = 60.004f;
    EXPECT_EQ(refresh().value, "60 HZ");
    EXPECT_FALSE(refresh().greyed);  // 50 and 60.004
    SDL_DestroyWindow(s.window);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The picture is cut into two ends that keep their width and a middle that stretches. A 60 wide
// picture would give ends of 20, held to 12, so a bar of 200 has a middle of 200 - 24 = 176
// starting at 112. The right end starts at 288 and takes its texels from 60 - 12 = 48. Sprites
// come in the order left, right, middle.
TEST(PcConfigPageArt, StretchedBarKeepsItsEnds) {
  auto ui = std::make_unique<Ui>();
  ui->images.images.assign(3, UiImage{});
  ui->images.images[1].x1 = 60, ui->images.images[1].y1 = 10;  // ends of 12 (60 / 3 held to 12)
  ui->images.images[2].x1 = 2, ui->images.images[2].y1 = 10;   // too narrow for ends
  pcconfig_draw_stretched_bar(*ui, 1, 100, 50, 200, 2, 0xFFA0A0A0u, 0);
  ASSERT_EQ(ui->sprites.size(), 3u);
  const SpriteQuad &l = ui->sprites[0], &r = ui->sprites[1], &m = ui->sprites[2];
  EXPECT_FLOAT_EQ(l.size[0], 12);
  EXPECT_FLOAT_EQ(r.position[0], 100 + 12 + 176);
  EXPECT_FLOAT_EQ(r.uv0[0], 48);
  EXPECT_FLOAT_EQ(m.position[0], 112);
  EXPECT_FLOAT_EQ(m.size[0], 176);
  // Empties the list so that the next count covers only the next bar.
  ui->clear_draw_list();
  pcconfig_draw_stretched_bar(*ui, 1, 0, 0, 10, 2, 0xFFFFFFFFu, 0);  // narrower than its ends: no middle
  EXPECT_EQ(ui->sprites.size(), 2u);
  ui->clear_draw_list();
  pcconfig_draw_stretched_bar(*ui, 2, 0, 0, 100, 2, 0xFFFFFFFFu, 0);
  ASSERT_EQ(ui->sprites.size(), 1u);  // the whole picture as the middle
  EXPECT_FLOAT_EQ(ui->sprites[0].size[0], 100);
}

TEST(PcConfigHelp, PageLinesAndFullWidthLead) {
  EXPECT_EQ(pcconfig_page_help_text(kPcPageSound), "Set the PC's volumes over the original's.");
  EXPECT_EQ(pcconfig_page_help_text(kPcPageExit), "Return to the options.");
  // SONGS has no line of its own and shares the text of EXIT.
  EXPECT_EQ(pcconfig_page_help_text(kPcPageSongs), "Return to the options.");
  // The lead of 1 puts one wide space in front. The letters and the space between them become
  // their full-width forms, and four wide spaces close the text.
  EXPECT_EQ(pcconfig_full_width("A b", 1), "\u3000\uFF21\u3000\uFF42\u3000\u3000\u3000\u3000");
}

}  // namespace

// Displays and window modes on made-up displays: SDL's dummy video driver
// gives a real window, the fake queries give it several displays, 59.94 Hz
// modes, densities and removal.
#include "src/settings/display_modes.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <limits>
#include <tuple>

#include "src/settings/settings.h"
#include "tests/settings/fake_displays.h"

namespace {

using settings_test::fake_mode;
using settings_test::FakeDisplays;
using settings_test::LogLines;

class Displays : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    left_ = fake_.add("Left", {0, 0, 1920, 1080}, {fake_mode(1920, 1080, 60), fake_mode(1280, 720, 60)}).id;
    right_ = fake_
                 .add("Right", {1920, 0, 2560, 1440},
                      {fake_mode(2560, 1440, 144), fake_mode(2560, 1440, 60000, 1001), fake_mode(1920, 1080, 60)})
                 .id;
    s_.start_width = 1280;
    s_.start_height = 960;
  }
  void TearDown() override {
    if (s_.window) SDL_DestroyWindow(s_.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  void open_window(int x, int y) {
    s_.window = SDL_CreateWindow("displays", x, y, 800, 600, SDL_WINDOW_RESIZABLE);
    ASSERT_NE(s_.window, nullptr) << SDL_GetError();
  }
  static SDL_Event display_removed() {
    SDL_Event e{};
    e.type = SDL_DISPLAYEVENT;
    e.display.event = SDL_DISPLAYEVENT_DISCONNECTED;
    return e;
  }
  FakeDisplays fake_;
  uint32_t left_ = 0, right_ = 0;
  InstallSettings s_;
};

TEST_F(Displays, ChoosesByNameThenCornerThenWindowThenPrimary) {
  EXPECT_EQ(settings_choose_display(s_), left_);  // nothing stored, no window: primary
  open_window(2500, 300);
  EXPECT_EQ(settings_choose_display(s_), right_);  // the window's
  s_.display_name = "Gone";
  EXPECT_EQ(settings_choose_display(s_), right_);
  s_.display_name = "Left";
  EXPECT_EQ(settings_choose_display(s_), left_);

  // Two of one name: the one at the stored corner, else the first.
  const uint32_t twin = fake_.add("Left", {-1920, 0, 1920, 1080}, {fake_mode(1920, 1080, 60)}).id;
  s_.display_x = -1920;
  EXPECT_EQ(settings_choose_display(s_), twin);
  s_.display_x = 0;
  EXPECT_EQ(settings_choose_display(s_), left_);
  s_.display_x = 77;
  EXPECT_EQ(settings_choose_display(s_), left_);
}

TEST_F(Displays, ListsModesOnceSortedBySizeThenFastestRate) {
  const uint32_t d = fake_
                         .add("Dense", {0, 1080, 2560, 1440},
                              {fake_mode(2560, 1440, 144), fake_mode(2560, 1440, 143995, 1000), fake_mode(0, 1440, 60),
                               fake_mode(1280, 720, 60, 1, 2.0f), fake_mode(1920, 1080, 60000, 1001),
                               fake_mode(1920, 1080, 60), fake_mode(1920, 1080, 60)})
                         .id;
  std::vector<std::tuple<int, int, float>> got;
  for (const PlatformDisplayMode& m : settings_list_display_modes(d))
    got.emplace_back(settings_mode_pixel_width(m), settings_mode_pixel_height(m), settings_mode_refresh(m));
  const std::vector<std::tuple<int, int, float>> want = {
      {1920, 1080, 60.0f}, {1920, 1080, 60000.0f / 1001.0f}, {2560, 1440, 144.0f}, {2560, 1440, 60.0f}};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(settings_list_display_modes(0).empty());
}

TEST_F(Displays, ExclusiveModeNearestTheStoredOne) {
  PlatformDisplayMode m;
  // Size weighs far more than refresh.
  const uint32_t only60 =
      fake_.add("Only60", {0, 1080, 2560, 1440}, {fake_mode(1920, 1080, 60), fake_mode(2560, 1440, 144)}).id;
  s_.fullscreen_width = 1920;
  s_.fullscreen_height = 1080;
  s_.fullscreen_refresh = 144.0f;
  ASSERT_TRUE(settings_choose_exclusive_mode(s_, only60, m));
  EXPECT_EQ(m.w, 1920);
  EXPECT_EQ(settings_mode_refresh(m), 60.0f);

  // No stored mode: the desktop's size at its nearest rate.
  s_.fullscreen_width = s_.fullscreen_height = 0;
  s_.fullscreen_refresh = 0.0f;
  fake_.find(right_)->desktop = fake_mode(2560, 1440, 60000, 1001);
  ASSERT_TRUE(settings_choose_exclusive_mode(s_, right_, m));
  EXPECT_EQ(m.refresh_rate_numerator, 60000);
  // Without a desktop mode the target is the list's last (largest) mode.
  fake_.find(right_)->has_desktop = false;
  ASSERT_TRUE(settings_choose_exclusive_mode(s_, right_, m));
  EXPECT_EQ(m.w, 2560);

  // Equal scores: the earlier of the sorted list (the faster rate here).
  s_.fullscreen_width = 2560;
  s_.fullscreen_height = 1440;
  s_.fullscreen_refresh = 102.0f;  // 42 Hz from both 60 and 144
  ASSERT_TRUE(settings_choose_exclusive_mode(s_, right_, m));
  EXPECT_EQ(m.refresh_rate_numerator, 144);

  // The largest size a stored text can hold scores without overflow.
  s_.fullscreen_width = s_.fullscreen_height = std::numeric_limits<int32_t>::max();
  ASSERT_TRUE(settings_choose_exclusive_mode(s_, right_, m));
  EXPECT_EQ(m.w, 2560);
  EXPECT_FALSE(settings_choose_exclusive_mode(s_, 0, m));
}

TEST_F(Displays, WindowSizesFitTheUsableArea) {
  open_window(100, 100);
  fake_.find(left_)->usable = {0, 0, 1920, 1040};
  s_.window_width = 1500;
  s_.window_height = 1000;
  std::vector<std::pair<int, int>> got;
  for (const SettingsResolution& r : settings_window_sizes(s_)) got.push_back({r.width, r.height});
  // 1440 x 1080 and every size of 1050 rows or more do not fit; the start
  // size is a preset, the stored one is added.
  const std::vector<std::pair<int, int>> fits = {{640, 480},  {800, 600},  {960, 720},  {1024, 768},  {1280, 720},
                                                 {1280, 800}, {1280, 960}, {1366, 768}, {1500, 1000}, {1600, 900}};
  EXPECT_EQ(got, fits);

  // No window: the largest bounds, every preset.
  SDL_DestroyWindow(s_.window);
  s_.window = nullptr;
  EXPECT_EQ(settings_window_sizes(s_).size(), 19u + 1u);  // and the stored size
}

TEST_F(Displays, StepsResolutionWithinTheList) {
  open_window(100, 100);
  fake_.find(left_)->usable = {0, 0, 1024, 768};
  s_.start_width = s_.start_height = 0;  // no size at all: either step takes the smallest
  ASSERT_TRUE(settings_step_resolution(s_, -1));
  EXPECT_EQ(std::make_pair(s_.window_width, s_.window_height), std::make_pair(640, 480));
  EXPECT_FALSE(settings_step_resolution(s_, -1));  // past the start
  ASSERT_TRUE(settings_step_resolution(s_, +1));
  EXPECT_EQ(s_.window_width, 800);
  s_.window_width = 999;  // the stored size has its place in the list
  s_.window_height = 567;
  ASSERT_TRUE(settings_step_resolution(s_, +1));
  EXPECT_EQ(std::make_pair(s_.window_width, s_.window_height), std::make_pair(1024, 768));
  EXPECT_FALSE(settings_step_resolution(s_, +1));  // past the end

  // Fullscreen steps through sizes only, one entry per size.
  s_.window_mode = kSettingsFullscreen;
  s_.display_name = "Right";
  s_.fullscreen_width = 1920;
  s_.fullscreen_height = 1080;
  s_.fullscreen_refresh = 60.0f;
  ASSERT_TRUE(settings_step_resolution(s_, +1));
  EXPECT_EQ(s_.fullscreen_width, 2560);
  EXPECT_EQ(s_.fullscreen_refresh, 144.0f);
  EXPECT_FALSE(settings_step_resolution(s_, +1));
  s_.window_mode = kSettingsBorderless;
  EXPECT_FALSE(settings_step_resolution(s_, -1));
}

TEST_F(Displays, StepsRefreshInFullscreenOnly) {
  open_window(2500, 300);
  s_.display_name = "Right";
  s_.fullscreen_width = 2560;
  s_.fullscreen_height = 1440;
  s_.fullscreen_refresh = 144.0f;
  EXPECT_FALSE(settings_step_refresh(s_, -1));  // windowed
  s_.window_mode = kSettingsBorderless;
  EXPECT_FALSE(settings_step_refresh(s_, -1));
  s_.window_mode = kSettingsFullscreen;
  EXPECT_EQ(settings_refresh_rates(s_, 2560, 1440), (std::vector<float>{60000.0f / 1001.0f, 144.0f}));
  ASSERT_TRUE(settings_step_refresh(s_, -1));
  EXPECT_FLOAT_EQ(s_.fullscreen_refresh, 59.94006f);
  EXPECT_FALSE(settings_step_refresh(s_, -1));
  ASSERT_TRUE(settings_step_refresh(s_, +1));
  EXPECT_EQ(s_.fullscreen_refresh, 144.0f);
  EXPECT_FALSE(settings_step_refresh(s_, +1));
}

TEST_F(Displays, TooLargeWindowIsClampedAndCentred) {
  open_window(100, 100);
  LogLines log;
  s_.window_width = 4000;
  s_.window_height = 3000;
  fake_.find(left_)->usable = {0, 0, 1920, 1040};
  apply_display_mode(s_);
  int w = 0, h = 0, x = 0, y = 0;
  SDL_GetWindowSize(s_.window, &w, &h);
  SDL_GetWindowPosition(s_.window, &x, &y);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(1920, 1040));
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 20));
  EXPECT_TRUE(log.has("settings: window windowed on \"Left\" 1920x1040 (1920x1040 pixels), mode desktop"))
      << log.lines.back();
}

TEST_F(Displays, RemovalPlacesOnlyAFullscreenWindowAgain) {
  open_window(2500, 300);
  LogLines log;
  EXPECT_FALSE(settings_handle_window_event(s_, display_removed()));  // windowed: nothing
  EXPECT_TRUE(log.lines.empty());

  s_.window_mode = kSettingsBorderless;
  s_.display_name = "Right";
  s_.display_x = 1920;
  fake_.window_display = right_;  // fullscreen keeps it there
  apply_display_mode(s_);
  EXPECT_TRUE(log.has("settings: window borderless on \"Right\"")) << log.lines.back();
  fake_.remove(right_);
  EXPECT_FALSE(settings_handle_window_event(s_, display_removed()));
  EXPECT_TRUE(log.has("settings: window borderless on \"Left\"")) << log.lines.back();
  EXPECT_EQ(fake_.display_for_window(s_.window), left_);
}

TEST_F(Displays, NotesTheDisplayTheWindowMovedTo) {
  EXPECT_FALSE(settings_note_display(s_));  // no window
  open_window(2500, 300);
  ASSERT_TRUE(settings_note_display(s_));
  EXPECT_EQ(s_.display_name, "Right");
  EXPECT_EQ(std::make_pair(s_.display_x, s_.display_y), std::make_pair(1920, 0));
  EXPECT_FALSE(settings_note_display(s_));
  fake_.find(right_)->name.clear();
  EXPECT_FALSE(settings_note_display(s_));
}

TEST_F(Displays, CurrentResolutionFollowsTheMode) {
  open_window(100, 100);
  SettingsResolution r = settings_current_resolution(s_);
  EXPECT_EQ(std::make_pair(r.width, r.height), std::make_pair(1280, 960));  // the start size
  s_.window_mode = kSettingsBorderless;
  r = settings_current_resolution(s_);
  EXPECT_EQ(std::make_pair(r.width, r.height), std::make_pair(1920, 1080));  // the desktop's
  fake_.find(left_)->has_desktop = false;
  r = settings_current_resolution(s_);
  EXPECT_EQ(std::make_pair(r.width, r.height), std::make_pair(800, 600));  // the window's own
  const SettingsResolution points = settings_window_points(s_);
  EXPECT_EQ(std::make_pair(points.width, points.height), std::make_pair(800, 600));
}

}  // namespace

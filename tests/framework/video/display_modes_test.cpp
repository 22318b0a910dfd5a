/*
 * Checks how display modes are named, listed and applied. A mode has a label for people and a
 * value of the form WxH@num/den that is stored and later parsed again, with desktop as the
 * fallback choice. The text tests need no display; the DisplayModesOnServer tests open a hidden
 * SDL window and need a running X server with xrandr, whose own list is the reference.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "framework/lumek/context.h"
#include "framework/video/video.h"
#include "platform/display.h"
#include "tests/fixtures/run_command.h"

namespace lumek {
namespace {

PlatformDisplayMode mode(int w, int h, float rate, int num, int den, uint32_t format = 0) {
  PlatformDisplayMode m;
  m.w = w;
  m.h = h;
  m.refresh_rate = rate;
  m.refresh_rate_numerator = num;
  m.refresh_rate_denominator = den;
  m.format = format;
  return m;
}

TEST(DisplayModeText, LabelsAndValues) {
  // The rate comes from the fraction when numerator and denominator are set: 60000/1001 is 59.94
  // Hz. Otherwise the float is stored in thousandths, so 59.996 gives 59996/1000 while the label
  // rounds it to 60. With no rate at all the label leaves it out and the value ends in 0/1.
  struct Case {
    PlatformDisplayMode m;
    const char* label;
    const char* value;
  } cases[] = {
      {mode(1920, 1080, 0.0f, 60000, 1001), "1920x1080 @ 59.94 Hz", "1920x1080@60000/1001"},
      {mode(1920, 1080, 59.996f, 0, 0), "1920x1080 @ 60 Hz", "1920x1080@59996/1000"},
      {mode(800, 600, 75.0f, 0, 1), "800x600 @ 75 Hz", "800x600@75000/1000"},
      {mode(640, 480, 0.0f, 0, 0), "640x480", "640x480@0/1"},
      {mode(1280, 720, 60.0f, 60, 1), "1280x720 @ 60 Hz", "1280x720@60/1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_display_mode(c.m), c.label);
    EXPECT_EQ(display_mode_value(c.m), c.value);
  }
}

TEST(DisplayModeText, StoredChoice) {
  FrameworkContext ctx;
  // A missing entry, an empty string and a value of the wrong type count as desktop. Other text is
  // returned as stored, without checking whether the display has that mode.
  EXPECT_EQ(lumek_fullscreen_mode_setting(ctx), "desktop");
  lumek_settings_set_string(ctx.top_level_settings, "lumek.video.fullscreen_display_mode", "");
  EXPECT_EQ(lumek_fullscreen_mode_setting(ctx), "desktop");
  lumek_settings_set_int(ctx.top_level_settings, "lumek.video.fullscreen_display_mode", 3);
  EXPECT_EQ(lumek_fullscreen_mode_setting(ctx), "desktop");
  lumek_settings_set_string(ctx.top_level_settings, "lumek.video.fullscreen_display_mode", "800x600@60/1");
  EXPECT_EQ(lumek_fullscreen_mode_setting(ctx), "800x600@60/1");
}

TEST(DisplayModes, WithoutVideoOnlyDesktop) {
  FrameworkContext ctx;
  auto choices = lumek_list_fullscreen_modes(ctx);
  ASSERT_EQ(choices.size(), 1u);
  EXPECT_EQ(choices[0].first, "desktop");
  EXPECT_EQ(choices[0].second, "Desktop Default");
  EXPECT_EQ(lumek_desktop_mode_text(ctx), "");
  std::string applied = "x";
  EXPECT_FALSE(apply_fullscreen_mode(nullptr, "desktop", applied));
  EXPECT_EQ(applied, "x");
}

// Mode sizes that the X server itself reports, read with xrandr.
std::set<std::pair<int, int>> xrandr_sizes(std::string& current) {
  std::set<std::pair<int, int>> sizes;
  const std::string out = fixtures::command_output("xrandr --query 2>/dev/null");
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    // Lines for the screen and the outputs begin in the first column, so the leading space tested
    // below picks out the mode lines.
    std::string l = out.substr(start, end - start);
    // %n stores how many characters were read and is not counted in sscanf's result, so 2 means
    // both numbers were found. The search for the star starts from there.
    int w = 0, h = 0, used = 0;
    // Mode lines are indented "WxH  rates...", the current rate marked '*'.
    if (!l.empty() && l[0] == ' ' && std::sscanf(l.c_str(), " %dx%d%n", &w, &h, &used) == 2) {
      sizes.emplace(w, h);
      if (l.find('*', static_cast<size_t>(used)) != std::string::npos)
        current = std::to_string(w) + "x" + std::to_string(h);
    }
    start = end + 1;
  }
  return sizes;
}

class DisplayModesOnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ctx.video = std::make_unique<FrameworkVideo>();
    ctx.video->window = SDL_CreateWindow("modes", 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
    ASSERT_NE(ctx.video->window, nullptr) << SDL_GetError();
  }
  // gtest calls this even when an assertion in SetUp failed, hence the null checks. The window has
  // to go before SDL_Quit shuts the video system down.
  void TearDown() override {
    if (ctx.video && ctx.video->window) SDL_DestroyWindow(ctx.video->window);
    ctx.video.reset();
    SDL_Quit();
  }
  FrameworkContext ctx;
};

TEST_F(DisplayModesOnServer, ListMatchesXrandr) {
  std::string current;
  auto sizes = xrandr_sizes(current);
  ASSERT_FALSE(sizes.empty()) << "xrandr listed no modes";
  auto choices = lumek_list_fullscreen_modes(ctx);
  ASSERT_GE(choices.size(), 2u);
  EXPECT_EQ(choices[0].first, "desktop");
  EXPECT_EQ(choices[0].second, "Desktop Default (" + lumek_desktop_mode_text(ctx) + ")");
  std::string desktop = lumek_desktop_mode_text(ctx);
  // xrandr gives the size, while the desktop text may add a rate. Matching the prefix together
  // with " @ " keeps a current of 1920x108 from matching 1920x1080.
  EXPECT_TRUE(desktop == current || desktop.rfind(current + " @ ", 0) == 0) << desktop << " vs " << current;

  std::set<std::pair<int, int>> listed;
  std::set<std::string> values;
  for (size_t i = 1; i < choices.size(); ++i) {
    int w = 0, h = 0, num = 0, den = 0, used = 0;
    const std::string& v = choices[i].first;
    ASSERT_EQ(std::sscanf(v.c_str(), "%dx%d@%d/%d%n", &w, &h, &num, &den, &used), 4) << v;
    EXPECT_EQ(static_cast<size_t>(used), v.size()) << v;
    EXPECT_TRUE(values.insert(v).second) << "offered twice: " << v;
    listed.emplace(w, h);
    EXPECT_EQ(choices[i].second.rfind(std::to_string(w) + "x" + std::to_string(h), 0), 0u) << choices[i].second;
  }
  EXPECT_EQ(listed, sizes);
}

TEST_F(DisplayModesOnServer, ApplyingChoices) {
  SDL_Window* w = ctx.video->window;
  auto choices = lumek_list_fullscreen_modes(ctx);
  ASSERT_GE(choices.size(), 2u);
  std::string applied;
  ASSERT_TRUE(apply_fullscreen_mode(w, choices[1].first, applied));
  EXPECT_EQ(applied, choices[1].first);
  EXPECT_TRUE(platform_window_fullscreen_exclusive(w));

  // desktop and the empty string are accepted silently. A missing rate, a zero width or capitals
  // make the text invalid; 123x45@0/1 is well formed but not offered by the display. Falling back
  // counts as success in these cases.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"desktop", ""},
      {"", ""},
      {"1920x1080", "Invalid fullscreen display mode '1920x1080'; using desktop default.\n"},
      {"0x1080@60/1", "Invalid fullscreen display mode '0x1080@60/1'; using desktop default.\n"},
      {"DESKTOP", "Invalid fullscreen display mode 'DESKTOP'; using desktop default.\n"},
      {"123x45@0/1", "Fullscreen display mode '123x45@0/1' is unavailable; using desktop default.\n"},
  };
  for (const Case& c : cases) {
    // An exclusive mode is set first, so that ending up outside it is a change this case caused.
    ASSERT_TRUE(apply_fullscreen_mode(w, choices[1].first, applied));
    ASSERT_TRUE(platform_window_fullscreen_exclusive(w));
    applied = "unchanged";
    testing::internal::CaptureStderr();
    bool ok = apply_fullscreen_mode(w, c.text, applied);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.text;
    EXPECT_TRUE(ok) << c.text;
    EXPECT_EQ(applied, "desktop") << c.text;
    EXPECT_FALSE(platform_window_fullscreen_exclusive(w)) << c.text;
  }
}

TEST_F(DisplayModesOnServer, FullscreenFlagFollowsKind) {
  SDL_Window* w = ctx.video->window;
  std::string applied;
  ASSERT_TRUE(apply_fullscreen_mode(w, "desktop", applied));
  ASSERT_TRUE(platform_set_window_fullscreen(w, true));
  // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so the masked value is
  // compared with the whole constant; a non-zero test would pass for exclusive fullscreen too.
  EXPECT_EQ(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP);
  ASSERT_TRUE(platform_set_window_fullscreen(w, false));
  EXPECT_EQ(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN, 0u);
}

}  // namespace
}  // namespace lumek

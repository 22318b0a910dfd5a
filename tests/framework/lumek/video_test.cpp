/*
 * Checks video start-up, window modes, settings and shutdown. The first test needs no window: it
 * covers text parsing, settings lookups and the refusal of video calls while ctx.video is null.
 * The fixture tests need a running X server: a start creates the window, renderer and render
 * target in ctx.video, settings written to ctx.top_level_settings take effect in a later start,
 * apply or mode call, and the tear-down stops video before SDL_Quit. Sizes come back packed, width
 * in the low 32 bits and height in the high 32.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/core/paths.h"
#include "framework/lumek/framework.h"
#include "framework/video/video.h"

namespace lumek {
namespace {

namespace fs = std::filesystem;

TEST(VideoText, ResolutionAndFrameCap) {
  // Both sides must be positive and joined by a lower-case x; text after the height is ignored, so
  // "1920x1080junk" gives 1920 and 1080.
  struct Res {
    const char* text;
    bool ok;
    int32_t w, h;
  } res[] = {{"1280x720", true, 1280, 720},
             {"1920x1080junk", true, 1920, 1080},
             {"1280X720", false, 0, 0},
             {"0x720", false, 0, 720},
             {"x720", false, 0, 720}};
  for (const Res& r : res) {
    int32_t w = 0, h = 0;
    EXPECT_EQ(lumek_parse_resolution(r.text, w, h), r.ok) << r.text;
    // The outputs are compared on success alone; the sizes in the failing rows are not checked.
    if (r.ok) {
      EXPECT_EQ(std::make_pair(w, h), std::make_pair(r.w, r.h)) << r.text;
    }
  }

  FrameworkContext ctx;
  // An unset cap is 0, as is a negative one. Text is read up to its first non-digit ("144fps"
  // gives 144), floats lose their fraction (59.9 gives 59), and 1e20 is held at INT32_MAX instead
  // of overflowing the conversion.
  EXPECT_EQ(lumek_frame_cap(ctx), 0);
  const char* key = "lumek.video.frame_cap";
  lumek_settings_set_string(ctx.top_level_settings, key, "-5");
  EXPECT_EQ(lumek_frame_cap(ctx), 0);
  lumek_settings_set_string(ctx.top_level_settings, key, "144fps");
  EXPECT_EQ(lumek_frame_cap(ctx), 144);
  lumek_settings_set_float(ctx.top_level_settings, key, 59.9f);
  EXPECT_EQ(lumek_frame_cap(ctx), 59);
  lumek_settings_set_float(ctx.top_level_settings, key, 1e20f);
  EXPECT_EQ(lumek_frame_cap(ctx), INT32_MAX);
  lumek_settings_set_int(ctx.top_level_settings, key, 30);
  EXPECT_EQ(lumek_frame_cap(ctx), 30);

  const char* match = "lumek.video.match_render_to_window";
  // On when unset. A stored number is on unless it is zero, so 0.5 counts as on, but the text "1"
  // counts as off; a later test uses that to switch matching off.
  EXPECT_TRUE(lumek_match_render_enabled(ctx));
  lumek_settings_set_string(ctx.top_level_settings, match, "1");
  EXPECT_FALSE(lumek_match_render_enabled(ctx));
  lumek_settings_set_float(ctx.top_level_settings, match, 0.5f);
  EXPECT_TRUE(lumek_match_render_enabled(ctx));
  lumek_settings_set_int(ctx.top_level_settings, match, 0);
  EXPECT_FALSE(lumek_match_render_enabled(ctx));

  // Without video every operation does nothing.
  EXPECT_EQ(lumek_render_size(ctx), 0u);
  EXPECT_EQ(lumek_window_size(ctx), 0u);
  EXPECT_FALSE(lumek_set_window_mode(ctx, kWindowBorderless));
  EXPECT_FALSE(lumek_set_window_size(ctx, 100, 100));
  EXPECT_FALSE(lumek_set_render_size(ctx, 100, 100));
  EXPECT_FALSE(lumek_attach_video(ctx, nullptr, nullptr, 10, 10));
  EXPECT_EQ(ctx.video, nullptr);
}

class VideoOnServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root = fs::temp_directory_path() / ("lumek_video_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    FrameworkConfig config;
    config.data_root = (root / "data").string();
    lumek_resolve_roots(config);
    lumek_ensure_folders();
  }
  static void TearDownTestSuite() { fs::remove_all(root); }
  void SetUp() override {
    // Kept as a copy because a test empties DISPLAY; the tear-down puts it back for the tests that
    // follow.
    display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ASSERT_FALSE(display.empty());
    // With both variables gone, SDL is left to find the X11 driver that the tests expect by name.
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    ctx.config.apply_window_mode = 0;
  }
  void TearDown() override {
    // The framework's window and renderer are released while SDL is still running.
    lumek_stop_video(ctx);
    SDL_Quit();
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
  }
  static fs::path root;
  std::string display;
  FrameworkContext ctx;
};
fs::path VideoOnServer::root;

TEST_F(VideoOnServer, StartsWindowRendererAndTarget) {
  // An empty application name gives the title "Lumek".
  ctx.config.app_name = "";
  testing::internal::CaptureStdout();
  ASSERT_TRUE(lumek_start_video(ctx));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "SDL video driver: x11\n");
  FrameworkVideo& v = *ctx.video;
  ASSERT_NE(v.window, nullptr);
  ASSERT_NE(v.renderer, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(v.window), "Lumek");
  // The registered defaults: window 1280x720, render target following it.
  EXPECT_EQ(lumek_window_size(ctx), 1280u | (720ull << 32));
  int tw = 0, th = 0;
  ASSERT_NE(v.render_target, nullptr);
  SDL_QueryTexture(v.render_target, nullptr, nullptr, &tw, &th);
  EXPECT_EQ(std::make_pair(tw, th), std::make_pair(1280, 720));
  EXPECT_EQ(lumek_render_size(ctx), 1280u | (720ull << 32));
  // A second start is a no-op.
  SDL_Window* w = v.window;
  EXPECT_TRUE(lumek_start_video(ctx));
  EXPECT_EQ(ctx.video->window, w);

  // Matching a 10 x 10 window gives a 16 x 16 target and stores "10x10".
  v.window_width = v.window_height = 10;
  lumek_match_render_to_window(ctx);
  EXPECT_EQ(lumek_render_size(ctx), 16u | (16ull << 32));
  EXPECT_EQ(lumek_settings_get_string(ctx.top_level_settings, "lumek.video.render_resolution", ""), "10x10");

  // Matching off: the render resolution setting is used.
  lumek_settings_set_string(ctx.top_level_settings, "lumek.video.match_render_to_window", "1");
  lumek_settings_set_string(ctx.top_level_settings, "lumek.video.render_resolution", "320x200");
  // These calls change the settings alone; the context and the video record keep their old values
  // until the apply call.
  lumek_settings_set_float(ctx.top_level_settings, "lumek.audio.sfx_volume", 0.25f);
  lumek_settings_set_float(ctx.top_level_settings, "lumek.video.preview_zoom", 2.0f);
  lumek_settings_set_string(ctx.top_level_settings, "lumek.video.render_scale_mode", "stretch");
  lumek_apply_video_settings(ctx, false);
  EXPECT_EQ(lumek_render_size(ctx), 320u | (200ull << 32));
  EXPECT_FLOAT_EQ(ctx.sfx_volume, 0.25f);
  EXPECT_FLOAT_EQ(v.preview_zoom, 2.0f);
  EXPECT_EQ(v.render_scale_mode, kRenderScaleStretch);

  // A failed target keeps the old one.
  SDL_Texture* old = v.render_target;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(v.create_render_target(100000, 100000));
  // A result of 0 from rfind(..., 0) means the text starts with this prefix; SDL's own error text
  // follows and is not compared.
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Failed to create render target 100000x100000: ", 0), 0u);
  EXPECT_EQ(v.render_target, old);
  EXPECT_EQ(lumek_render_size(ctx), 320u | (200ull << 32));
}

TEST_F(VideoOnServer, WindowModes) {
  ASSERT_TRUE(lumek_start_video(ctx));
  FrameworkVideo& v = *ctx.video;
  auto modes = lumek_list_fullscreen_modes(ctx);
  // Entry 1 is used below, so two are needed; its first member is the text that the setting stores
  // for a mode.
  ASSERT_GE(modes.size(), 2u);
  lumek_settings_set_string(ctx.top_level_settings, "lumek.video.fullscreen_display_mode", modes[1].first);
  ASSERT_TRUE(lumek_set_window_mode(ctx, kWindowExclusive));
  EXPECT_EQ(v.window_mode, kWindowExclusive);
  EXPECT_EQ(v.fullscreen_mode, modes[1].first);
  EXPECT_NE(SDL_GetWindowFlags(v.window) & SDL_WINDOW_FULLSCREEN, 0u);

  // A vanished mode falls back to desktop and reports it.
  lumek_settings_set_string(ctx.top_level_settings, "lumek.video.fullscreen_display_mode", "123x45@0/1");
  testing::internal::CaptureStderr();
  lumek_settings_set_string(ctx.top_level_settings, "lumek.video.window_mode", "bogus");
  lumek_apply_video_settings(ctx, true);  // mode 2 with bogus text counts as fullscreen, forced by the change
  EXPECT_NE(testing::internal::GetCapturedStderr().find("'123x45@0/1' is unavailable"), std::string::npos);
  EXPECT_EQ(v.window_mode, kWindowExclusive);
  EXPECT_EQ(v.fullscreen_mode, "desktop");
  // SDL_WINDOW_FULLSCREEN_DESKTOP includes the SDL_WINDOW_FULLSCREEN bit, so the masked flags must
  // equal the whole value; a non-zero result would also fit exclusive fullscreen.
  EXPECT_EQ(SDL_GetWindowFlags(v.window) & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP);

  ASSERT_TRUE(lumek_set_window_mode(ctx, 3));  // no mode's name: a plain window
  EXPECT_EQ(v.window_mode, 3);
  EXPECT_EQ(SDL_GetWindowFlags(v.window) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_EQ(v.fullscreen_mode, "desktop");
}

// The requested driver is tried first and its failure printed, then x11 is tried.
TEST_F(VideoOnServer, DriverFallbackRestoresVariable) {
  setenv("SDL_VIDEODRIVER", "nosuchdriver", 1);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // The result is kept so that both captures end before an assertion can leave the test.
  const bool started = lumek_start_video(ctx);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started) << err;
  EXPECT_EQ(err.rfind("SDL_InitSubSystem(nosuchdriver) failed: ", 0), 0u) << err;
  EXPECT_EQ(out, "SDL video driver: x11\n");
  // "x11" was set for the attempt that worked.
  EXPECT_STREQ(SDL_getenv("SDL_VIDEODRIVER"), "x11");
}

TEST_F(VideoOnServer, EmptyDisplaySkipsX11) {
  setenv("SDL_VIDEODRIVER", "nosuchdriver", 1);
  setenv("DISPLAY", "", 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(lumek_start_video(ctx));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("SDL_InitSubSystem(nosuchdriver) failed: ", 0), 0u) << err;
  EXPECT_EQ(err.find("x11"), std::string::npos) << err;
  // An empty DISPLAY rules out the x11 attempt, so the start fails and the variable still reads as
  // it did before the call.
  EXPECT_STREQ(SDL_getenv("SDL_VIDEODRIVER"), "nosuchdriver");
  ASSERT_NE(ctx.video, nullptr);  // the record stays, without a window
  EXPECT_EQ(ctx.video->window, nullptr);
  // Neither variable has changed, so the true result comes from the existing record, not from a
  // window.
  EXPECT_TRUE(lumek_start_video(ctx));
}

TEST_F(VideoOnServer, AttachHostWindow) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
  SDL_Window* w = SDL_CreateWindow("host", 0, 0, 300, 200, SDL_WINDOW_HIDDEN);
  ASSERT_NE(w, nullptr);
  SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(lumek_attach_video(ctx, w, nullptr, 10, 10));
  EXPECT_EQ(ctx.video, nullptr);
  lumek_settings_set_string(ctx.top_level_settings, "lumek.video.window_resolution", "300x200");
  ASSERT_TRUE(lumek_attach_video(ctx, w, r, 10, 10));
  EXPECT_FALSE(ctx.video->owns_window);
  EXPECT_FALSE(ctx.video->owns_renderer);
  // Both ownership flags are false, so stopping drops the record without destroying the window or
  // renderer; the host destroys them itself, before the tear-down calls SDL_Quit.
  lumek_stop_video(ctx);
  // The host's window and renderer outlive the framework's video.
  EXPECT_EQ(SDL_RenderClear(r), 0);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(w);
}

}  // namespace
}  // namespace lumek

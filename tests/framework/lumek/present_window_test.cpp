/*
 * Renders whole frames into a real window and reads single pixels back to see what was presented.
 * A temporary folder with a font serves the whole suite, while each test starts its own video with
 * a 1280 x 720 window and a 640 x 640 target. The hook paints its whole target red, so the colour
 * at a point tells whether the target, the background or an overlay ended up there. The hook
 * reports through a global that a test must reset before it renders.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "framework/core/paths.h"
#include "framework/lumek/framework.h"
#include "framework/debug/debug.h"

namespace lumek {
namespace {

namespace fs = std::filesystem;

using Pixel = std::array<int, 3>;
const Pixel kBackground = {5, 5, 10};
const Pixel kRed = {255, 0, 0};

class PresentWindow : public ::testing::Test {
 protected:
  // The process id keeps runs side by side out of each other's folder, and remove_all clears what
  // an earlier run with the same id left. The font is in place before the roots are resolved.
  static void SetUpTestSuite() {
    root = fs::temp_directory_path() / ("lumek_present_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "assets" / "fonts");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", root / "assets" / "fonts" / "ui.ttf");
    FrameworkConfig config;
    config.assets_root = (root / "assets").string();
    config.data_root = (root / "data").string();
    lumek_resolve_roots(config);
    lumek_ensure_folders();
  }
  static void TearDownTestSuite() { fs::remove_all(root); }
  void SetUp() override {
    ctx.config.apply_window_mode = 0;
    ASSERT_TRUE(lumek_start_video(ctx));
    ASSERT_TRUE(lumek_set_window_size(ctx, 1280, 720));
    // A square target in a wide window: bands of background left and right.
    ASSERT_TRUE(lumek_set_render_size(ctx, 640, 640));
  }
  void TearDown() override {
    lumek_stop_video(ctx);
    SDL_Quit();
  }
  // One window pixel, after the frame was presented.
  Pixel at(int x, int y) {
    // On a little-endian machine ABGR8888 lies in memory as red, green, blue, alpha, so the first
    // three bytes match Pixel's order whatever format the renderer uses.
    uint8_t p[4] = {};
    SDL_Rect area{x, y, 1, 1};
    EXPECT_EQ(SDL_RenderReadPixels(ctx.video->renderer, &area, SDL_PIXELFORMAT_ABGR8888, p, 4), 0);
    return {p[0], p[1], p[2]};
  }
  static fs::path root;
  FrameworkContext ctx;
};
fs::path PresentWindow::root;

struct HookSeen {
  int calls = 0;
  uint64_t value = 0;
  bool into_target = false;
};
HookSeen g_seen;

// SDL_RenderClear fills the current target completely: the texture if one is set, otherwise the
// whole window.
void paint_red(FrameworkContext& ctx, uint64_t value) {
  ++g_seen.calls;
  g_seen.value = value;
  g_seen.into_target = SDL_GetRenderTarget(ctx.video->renderer) == ctx.video->render_target;
  SDL_SetRenderDrawColor(ctx.video->renderer, 255, 0, 0, 255);
  SDL_RenderClear(ctx.video->renderer);
}

TEST_F(PresentWindow, WithoutAHookPresentsTheClearedWindowAndTarget) {
  ASSERT_EQ(ctx.active_hook, "none");
  lumek_render_frame(ctx);
  EXPECT_EQ(ctx.video->window_width, 1280);
  EXPECT_EQ(ctx.video->window_height, 720);
  // The height limits the scale: 720 / 640 = 1.125, so the square becomes 720 wide and starts at
  // (1280 - 720) / 2 = 280.
  const float want[4] = {280, 0, 720, 720};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(ctx.video->presented_rect[i], want[i]);
  EXPECT_EQ(at(100, 360), kBackground);
  EXPECT_EQ(at(1200, 10), kBackground);
  EXPECT_NE(ctx.fps_sample_start, 0u);  // the frame was ended
}

TEST_F(PresentWindow, HookDrawsIntoTheTargetAndOverlaysGoOnTop) {
  g_seen = {};
  menu_register_named_hook(ctx, "scene", 0, 0, paint_red);
  ctx.active_hook = "scene";
  ctx.hook_user_value = 42;
  menu_toast(ctx, "Saved");
  lumek_render_frame(ctx);
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.value, 42u);
  EXPECT_TRUE(g_seen.into_target);
  EXPECT_EQ(at(300, 400), kRed);
  EXPECT_EQ(at(990, 700), kRed);
  // The picture covers x 280 to 999, so 279 and 1000 are the first columns outside it on each
  // side.
  EXPECT_EQ(at(279, 400), kBackground);
  EXPECT_EQ(at(1000, 400), kBackground);
  // The toast box (220 wide, centred, from y 18) is drawn over the picture.
  const Pixel toast = at(540, 30);
  // The box spans x 530 to 750, since (1280 - 220) / 2 = 530, so 540, 30 is inside it and 540, 80
  // below it.
  EXPECT_NE(toast, kRed);
  EXPECT_NE(toast, kBackground);
  EXPECT_EQ(at(540, 80), kRed);
}

TEST_F(PresentWindow, WithoutATargetTheHookDrawsStraightIntoTheWindow) {
  g_seen = {};
  SDL_DestroyTexture(ctx.video->render_target);
  ctx.video->render_target = nullptr;
  menu_register_named_hook(ctx, "scene", 0, 0, paint_red);
  ctx.active_hook = "scene";
  lumek_render_frame(ctx);
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_TRUE(g_seen.into_target);  // both null: the window
  // This point is background when a target is presented; red here shows the hook's clear reached
  // the full window.
  EXPECT_EQ(at(100, 360), kRed);
  EXPECT_EQ(at(640, 360), kRed);
}

}  // namespace
}  // namespace lumek

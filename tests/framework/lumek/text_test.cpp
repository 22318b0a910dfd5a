#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "framework/core/paths.h"
#include "framework/lumek/framework.h"

namespace lumek {
namespace {

namespace fs = std::filesystem;
const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";

class TextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root = fs::temp_directory_path() / ("lumek_text_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "assets" / "fonts");
    // Any .ttf wins over an .otf, extensions compared in lower case.
    fs::copy_file(kDejaVu / "DejaVuSansMono.ttf", root / "assets" / "fonts" / "b.OTF");
    std::ofstream(root / "assets" / "fonts" / "c.txt") << "not a font";
    fs::copy_file(kDejaVu / "DejaVuSans.ttf", root / "assets" / "fonts" / "a.TTF");
    FrameworkConfig config;
    config.assets_root = (root / "assets").string();
    config.data_root = (root / "data").string();
    lumek_resolve_roots(config);
    lumek_ensure_folders();
  }
  static void TearDownTestSuite() { fs::remove_all(root); }
  void SetUp() override { ctx.config.apply_window_mode = 0; }
  void TearDown() override {
    lumek_stop_video(ctx);
    SDL_Quit();
  }
  // Pixels of the current target, RGBA bytes.
  std::vector<uint8_t> read(int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    SDL_Rect area{0, 0, w, h};
    EXPECT_EQ(SDL_RenderReadPixels(ctx.video->renderer, &area, SDL_PIXELFORMAT_ABGR8888, px.data(), w * 4), 0);
    return px;
  }
  static fs::path root;
  FrameworkContext ctx;
};
fs::path TextTest::root;

// Pixels whose blue channel is above 200: the outline of a kind-7 toast.
int count_blue(const std::vector<uint8_t>& px, int w, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (px[(static_cast<size_t>(y) * w + x) * 4 + 2] > 200) ++n;
  return n;
}

int count_colour(const std::vector<uint8_t>& px, int w, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g,
                 uint8_t b) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      if (p[0] == r && p[1] == g && p[2] == b) ++n;
    }
  return n;
}

TEST_F(TextTest, ChoosesTtfAndDrawsUtf8Text) {
  ASSERT_TRUE(lumek_start_video(ctx));
  ASSERT_NE(ctx.video->font, nullptr);
  EXPECT_EQ(TTF_FontFaceIsFixedWidth(ctx.video->font), 0);  // Sans, not the Mono .OTF
  SDL_Renderer* r = ctx.video->renderer;
  SDL_SetRenderTarget(r, nullptr);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  lumek_draw_text(r, "Grüße", 10, 10, 0xFF00FFFFu);  // yellow
  auto px = read(200, 60);
  EXPECT_GT(count_colour(px, 200, 10, 10, 120, 40, 255, 255, 0), 20);
  EXPECT_EQ(count_colour(px, 200, 130, 0, 200, 60, 255, 255, 0), 0);
  int w8 = 0, wl = 0, h = 0;
  TTF_SizeUTF8(ctx.video->font, "ü", &w8, &h);
  TTF_SizeText(ctx.video->font, "ü", &wl, &h);  // the Latin-1 reading sees two characters
  EXPECT_LT(w8, wl);
}

TEST_F(TextTest, ToastsDrawSevenOfEight) {
  ASSERT_TRUE(lumek_start_video(ctx));
  for (int i = 0; i < 8; ++i) ctx.toasts.push_back(MenuToast{"t", 0.0f, 1.8f, false, 7});
  SDL_Renderer* r = ctx.video->renderer;
  SDL_SetRenderTarget(r, nullptr);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  lumek_draw_toasts(ctx, r, 800);
  auto px = read(800, 340);
  // Short text: a 220-pixel box centred at x 290; kind 7 outlines in (210, 230, 255).
  for (int k = 0; k < 7; ++k) {
    EXPECT_GT(count_blue(px, 800, 290, 18 + 40 * k, 510, 19 + 40 * k), 200) << k;
    EXPECT_EQ(count_blue(px, 800, 280, 18 + 40 * k, 289, 19 + 40 * k), 0) << k;
  }
  EXPECT_EQ(count_blue(px, 800, 0, 298, 800, 340), 0);
}

// Stopping the video must leave the shared UI font usable for the next start.
TEST_F(TextTest, StartDrawStopStartDraw) {
  ASSERT_TRUE(lumek_start_video(ctx));
  lumek_draw_text(ctx.video->renderer, "one", 0, 0, 0xFFFFFFFFu);
  lumek_stop_video(ctx);
  SDL_Quit();
  ASSERT_TRUE(lumek_start_video(ctx));
  SDL_Renderer* r = ctx.video->renderer;
  SDL_SetRenderTarget(r, nullptr);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  lumek_draw_text(r, "two", 4, 4, 0xFFFFFFFFu);
  auto px = read(100, 40);
  EXPECT_GT(count_colour(px, 100, 0, 0, 100, 40, 255, 255, 255), 10);
}

}  // namespace
}  // namespace lumek

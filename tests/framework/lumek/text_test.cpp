/*
 * Tests the framework's text drawing by reading pixels back from the renderer: plain lines,
 * toasts, the FPS overlay and the input devices page. The suite lays out one assets folder whose
 * fonts are chosen to show which file wins, and each test starts its own video and clears the
 * target before drawing. Checks either count pixels of a known colour in a rectangle or compare a
 * whole area with a reference drawn by the basic text calls. The UI font is shared across tests,
 * so stopping a video must not close it.
 */
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "framework/core/paths.h"
#include "framework/lumek/framework.h"

namespace lumek {
namespace {

namespace fs = std::filesystem;
const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";

class TextTest : public ::testing::Test {
 protected:
  // Runs once for the suite, because the shared font outlives a single test and has to find its
  // folder at first use. The .OTF is really a fixed-width face and the .TTF a proportional one, so
  // the font's width flag tells which file was chosen.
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
  // The video is stopped before SDL_Quit, while its window and renderer are still valid.
  void TearDown() override {
    lumek_stop_video(ctx);
    SDL_Quit();
  }
  // Pixels of the current target, RGBA bytes.
  std::vector<uint8_t> read(int w, int h) {
    // Four bytes a pixel, rows packed without padding. The packed format ABGR8888 lies in memory
    // as R, G, B, A on a little-endian machine, which is why the counters below take offset 0 as
    // red and 2 as blue.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    SDL_Rect area{0, 0, w, h};
    EXPECT_EQ(SDL_RenderReadPixels(ctx.video->renderer, &area, SDL_PIXELFORMAT_ABGR8888, px.data(), w * 4), 0);
    return px;
  }
  // Resets the target to the window as well, since read() takes pixels from whatever target is
  // current.
  void clear() {
    SDL_SetRenderTarget(ctx.video->renderer, nullptr);
    SDL_SetRenderDrawColor(ctx.video->renderer, 0, 0, 0, 255);
    SDL_RenderClear(ctx.video->renderer);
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

// Counts exact matches only in [x0, x1) x [y0, y1). Pixels blended with the background at a
// glyph's edge do not count, so tests ask for a small minimum.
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
  // Colours carry red in the lowest byte and alpha in the highest: 0xFF00FFFF is alpha 255, blue
  // 0, green 255, red 255.
  lumek_draw_text(r, "Grüße", 10, 10, 0xFF00FFFFu);  // yellow
  auto px = read(200, 60);
  EXPECT_GT(count_colour(px, 200, 10, 10, 120, 40, 255, 255, 0), 20);
  // Nothing may be drawn this far right; a line that ran on much longer than five characters would
  // show here.
  EXPECT_EQ(count_colour(px, 200, 130, 0, 200, 60, 255, 255, 0), 0);
  int w8 = 0, wl = 0, h = 0;
  TTF_SizeUTF8(ctx.video->font, "ü", &w8, &h);
  TTF_SizeText(ctx.video->font, "ü", &wl, &h);  // the Latin-1 reading sees two characters
  EXPECT_LT(w8, wl);
}

TEST_F(TextTest, ToastsDrawSevenOfEight) {
  ASSERT_TRUE(lumek_start_video(ctx));
  // One toast more than is drawn. Toast k has its top outline at y = 18 + 40k, so the seventh is
  // at 258 and an eighth would be at 298.
  for (int i = 0; i < 8; ++i) ctx.toasts.push_back(MenuToast{"t", 0.0f, 1.8f, false, 7});
  SDL_Renderer* r = ctx.video->renderer;
  SDL_SetRenderTarget(r, nullptr);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  lumek_draw_toasts(ctx, r, 800);
  auto px = read(800, 340);
  // Short text: a 220-pixel box centred at x 290; kind 7 outlines in (210, 230, 255).
  for (int k = 0; k < 7; ++k) {
    // One pixel row of the outline, from x 290 = (800 - 220) / 2 to 510. More than 200 of its 220
    // pixels must be lit; the next check looks just left of the box.
    EXPECT_GT(count_blue(px, 800, 290, 18 + 40 * k, 510, 19 + 40 * k), 200) << k;
    EXPECT_EQ(count_blue(px, 800, 280, 18 + 40 * k, 289, 19 + 40 * k), 0) << k;
  }
  // Covers the place of the eighth toast, from its would-be outline at 298 downwards.
  EXPECT_EQ(count_blue(px, 800, 0, 298, 800, 340), 0);
}

// Stopping the video must leave the shared UI font usable for the next start.
TEST_F(TextTest, StartDrawStopStartDraw) {
  ASSERT_TRUE(lumek_start_video(ctx));
  lumek_draw_text(ctx.video->renderer, "one", 0, 0, 0xFFFFFFFFu);
  lumek_stop_video(ctx);
  // SDL is shut down completely between the two starts, so the second draw uses the shared font
  // with a new renderer.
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

// Pixels that are not black, in [x0, x1) x [y0, y1).
int count_lit(const std::vector<uint8_t>& px, int w, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      // Alpha is left out, because the cleared background is opaque black and would otherwise
      // count as lit.
      if (p[0] | p[1] | p[2]) ++n;
    }
  return n;
}

constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

TEST_F(TextTest, FpsOverlayFollowsConfigAndSetting) {
  ASSERT_TRUE(lumek_start_video(ctx));
  SDL_Renderer* r = ctx.video->renderer;
  ctx.fps = 42;
  clear();
  // Draws the expected overlay by hand as the reference. It is checked on its own first, so that
  // an empty picture cannot serve as the pattern for the cases below.
  lumek_draw_text_with_font(ctx.video->font, r, "FPS: 42", 16, 14, rgba(235, 245, 210, 255));
  const std::vector<uint8_t> shown = read(200, 60);
  // The line itself: its colour, and nothing above or left of (16, 14).
  ASSERT_GT(count_colour(shown, 200, 16, 14, 120, 45, 235, 245, 210), 20);
  EXPECT_EQ(count_lit(shown, 200, 0, 0, 200, 14), 0);
  EXPECT_EQ(count_lit(shown, 200, 0, 0, 16, 60), 0);

  // The overlay shows only with config value 1 and a setting that counts as on: a non-zero
  // integer, even -3, or a float from 0.5, while 0.49 is off. A string "1", a vector or an absent
  // setting is off, and config 0 or 2 stays off even with the setting at 1.
  struct Case {
    const char* name;
    uint8_t overlay;
    std::optional<SettingValue> show_fps;
    bool on;
  };
  const Case cases[] = {
      {"absent", 1, std::nullopt, false},
      {"int 1", 1, SettingValue{int32_t{1}}, true},
      {"int -3", 1, SettingValue{int32_t{-3}}, true},
      {"int 0", 1, SettingValue{int32_t{0}}, false},
      {"float 0.5", 1, SettingValue{0.5f}, true},
      {"float 0.49", 1, SettingValue{0.49f}, false},
      {"string 1", 1, SettingValue{std::string("1")}, false},
      {"vec2", 1, SettingValue{lsexp::SettingVec2{1.0f, 1.0f}}, false},
      {"config 2", 2, SettingValue{int32_t{1}}, false},
      {"config 0", 0, SettingValue{int32_t{1}}, false},
  };
  for (const Case& c : cases) {
    ctx.config.fps_overlay = c.overlay;
    // Removes the previous case's value, so that "absent" really is absent whatever the order of
    // the table.
    ctx.top_level_settings.erase("lumek.video.show_fps");
    if (c.show_fps) ctx.top_level_settings["lumek.video.show_fps"] = *c.show_fps;
    clear();
    lumek_draw_fps_overlay(ctx, r);
    std::vector<uint8_t> px = read(200, 60);
    if (c.on)
      EXPECT_TRUE(px == shown) << c.name;
    else
      EXPECT_EQ(count_lit(px, 200, 0, 0, 200, 60), 0) << c.name;
  }

  // Without a video of its own the context draws nothing, even with a renderer.
  FrameworkContext bare;
  // The setting is on, so only the lack of a video can keep this context from drawing.
  bare.top_level_settings["lumek.video.show_fps"] = int32_t{1};
  clear();
  lumek_draw_fps_overlay(bare, r);
  EXPECT_EQ(count_lit(read(200, 60), 200, 0, 0, 200, 60), 0);
}

TEST_F(TextTest, InputDevicesPageListsEachDeviceOnItsRow) {
  ASSERT_TRUE(lumek_start_video(ctx));
  SDL_Renderer* r = ctx.video->renderer;
  // Rows start at y 33 and are 18 apart: 33, 51, 69, 87, 105. The fourth device has the unknown
  // kind 7; it gets no text but still takes row 87 and counts in the heading's 5.
  ctx.devices = {lumek_make_device_ref(DEVICE_KEYBOARD, 0), lumek_make_device_ref(DEVICE_MOUSE, 0),
                 lumek_make_device_ref(DEVICE_GAMEPAD, 3), lumek_make_device_ref(7, 1),
                 lumek_make_device_ref(DEVICE_GAMEPAD, 12)};
  clear();
  lumek_draw_input_devices(ctx, r);
  const std::vector<uint8_t> page = read(400, 140);

  const uint32_t green = rgba(100, 255, 100, 255), blue = rgba(100, 200, 255, 255);
  clear();
  lumek_draw_text(r, "Input Devices (5)", 10, 10, 0xFFFFFFFFu);
  lumek_draw_text(r, "Keyboard (ID: 0)", 20, 33, green);
  lumek_draw_text(r, "Mouse (ID: 0)", 20, 51, green);
  lumek_draw_text(r, "Gamepad (ID: 3)", 20, 69, blue);
  lumek_draw_text(r, "Gamepad (ID: 12)", 20, 105, blue);  // the unknown kind keeps row 87
  EXPECT_TRUE(page == read(400, 140));

  // Independently of the text calls: each row's colour in the middle of its line.
  EXPECT_GT(count_colour(page, 400, 10, 16, 400, 26, 255, 255, 255), 20);
  EXPECT_GT(count_colour(page, 400, 20, 40, 400, 48, 100, 255, 100), 10);
  EXPECT_GT(count_colour(page, 400, 20, 76, 400, 84, 100, 200, 255), 10);
  // The middle of the unknown device's row must stay black.
  EXPECT_EQ(count_lit(page, 400, 0, 95, 400, 102), 0);
  EXPECT_GT(count_colour(page, 400, 20, 112, 400, 120, 100, 200, 255), 10);
  EXPECT_EQ(count_colour(page, 400, 0, 112, 400, 120, 100, 255, 100), 0);
}

TEST_F(TextTest, FacadeDrawsToasts) {
  // The facade has its own context, separate from the fixture's, which TearDown does not stop;
  // lumek_destroy at the end does the cleaning up.
  Framework fw;
  lumek_create(fw);
  FrameworkContext& fc = fw.context();
  fc.config.apply_window_mode = 0;
  ASSERT_TRUE(lumek_start_video(fc));
  fc.toasts.push_back(MenuToast{"Saved", 0.0f, 1.8f, false, 1});
  SDL_Renderer* r = fc.video->renderer;
  SDL_SetRenderTarget(r, nullptr);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  fw.draw_toasts(r, 800);
  std::vector<uint8_t> px(800 * 60 * 4);
  // Reads directly because the fixture's read() goes through ctx, which has no video in this test.
  SDL_Rect area{0, 0, 800, 60};
  ASSERT_EQ(SDL_RenderReadPixels(r, &area, SDL_PIXELFORMAT_ABGR8888, px.data(), 800 * 4), 0);
  // A kind-1 box at x 290 (220 wide, centred on 800): its text in (130, 235, 155).
  EXPECT_GT(count_colour(px, 800, 304, 25, 400, 52, 130, 235, 155), 10);
  EXPECT_EQ(count_lit(px, 800, 0, 0, 289, 60), 0);
  lumek_destroy(fw);
}

// The box of one toast from its top outline row (y 18): a short text keeps
// 220 pixels, a long one grows with the text up to the output width - 48,
// and a narrow output clamps the box to 220 at x 12.
TEST_F(TextTest, ToastBoxFollowsTextWidth) {
  ASSERT_TRUE(lumek_start_video(ctx));
  SDL_Renderer* r = ctx.video->renderer;
  // Measures with the video's own font, so the expected widths follow the installed font file.
  auto width_of = [&](const std::string& text) {
    int w = 0, h = 0;
    TTF_SizeUTF8(ctx.video->font, text.c_str(), &w, &h);
    return w;
  };
  const std::string shorter = "Saved", longer = "The room closed before everyone joined";
  std::string longest;
  while (width_of(longest) < 900) longest += "Connection lost ";
  // The box is the text width plus 28, and at least 220, so 192 is the widest text that still gets
  // the minimum. The upper bound 752 is the 800 output less 48.
  ASSERT_LT(width_of(shorter), 192);
  ASSERT_GT(width_of(longer), 192);
  ASSERT_LT(width_of(longer) + 28, 752);
  struct Case {
    std::string text;
    int output;
    int box_x, box_w;
  };
  // For the longest text the box is 752 wide at (800 - 752) / 2 = 24. On an output of 200, the
  // limit of 152 is below the minimum, so the width stays 220, and the centred x of -10 becomes
  // 12.
  const int grown = width_of(longer) + 28;
  const Case cases[] = {
      {shorter, 800, 290, 220},
      {longer, 800, (800 - grown) / 2, grown},
      {longest, 800, 24, 752},
      {longer, 200, 12, 220},
  };
  for (const Case& c : cases) {
    ctx.toasts = {MenuToast{c.text, 0.0f, 1.8f, false, 7}};
    clear();
    lumek_draw_toasts(ctx, r, c.output);
    // Rows 0 to 18, the last being the outline. The read is wider than the output passed in,
    // because the clamped box reaches x 232 on an output of 200.
    std::vector<uint8_t> px = read(1000, 19);
    int first = -1, last = -1;
    for (int x = 0; x < 1000; ++x)
      if (px[(18 * 1000 + x) * 4 + 2] > 200) {
        // First and last lit pixel are both inclusive, hence the + 1 in the width below. Both stay
        // -1 if no outline is drawn, which fails the position check.
        if (first < 0) first = x;
        last = x;
      }
    EXPECT_EQ(first, c.box_x) << c.text << " on " << c.output;
    EXPECT_EQ(last + 1 - first, c.box_w) << c.text << " on " << c.output;
  }
}
}  // namespace
}  // namespace lumek

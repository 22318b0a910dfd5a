// The setup window's painter: font sizes and the cache as the window's
// scale changes (a real window under the X server), the cache keys, the
// progress bar's fill and stripes, and rounded corners held to the shape.
#include "src/import/setup_painter.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/display.h"
#include "src/ui/ui.h"

namespace setup_painter_test {

std::string font_folder() {
  std::string folder;
  ui_base_path(&folder, "assets");
  return folder + "/fonts";
}

// The pixel at (x, y) of what the renderer drew, as RGBA bytes.
SDL_Color pixel(SDL_Renderer* r, int x, int y) {
  Uint32 v = 0;
  const SDL_Rect at{x, y, 1, 1};
  SDL_RenderReadPixels(r, &at, SDL_PIXELFORMAT_ABGR8888, &v, 4);
  return SDL_Color{static_cast<Uint8>(v), static_cast<Uint8>(v >> 8), static_cast<Uint8>(v >> 16),
                   static_cast<Uint8>(v >> 24)};
}

bool same(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(SetupPainter, SizesKeysAndClamps) {
  struct Case {
    float scale;
    int sizes[5];
  } cases[] = {{2.0f, {172, 80, 58, 64, 42}}, {1.0f, {86, 40, 29, 32, 21}}, {0.25f, {22, 10, 7, 8, 5}}};
  for (const Case& c : cases)
    for (int s = 0; s < kSetupStyleCount; ++s) EXPECT_EQ(setup_font_size_at(s, c.scale), c.sizes[s]) << c.scale;
  EXPECT_FLOAT_EQ(setup_scale_for_width(2560), 2.0f);
  EXPECT_FLOAT_EQ(setup_scale_for_width(200), 0.25f);
  EXPECT_FLOAT_EQ(setup_scale_for_width(20000), 8.0f);

  EXPECT_EQ(setup_text_key(2, setup_colour::pale, 0, 800.9f, "Done."), "2/b0bad6ff/0/800/Done.");
  EXPECT_EQ(setup_text_key(4, setup_colour::scan, -1, 0, "x"), "4/0000005a/-1/0/x");

  // A radius over half the height takes half the height: the arcs touch the
  // rectangle's edges and no point leaves it.
  const std::vector<SDL_FPoint> pts = setup_round_rect_points({10, 20, 100, 30}, 40);
  ASSERT_EQ(pts.size(), 30u);
  EXPECT_FLOAT_EQ(pts[0].x, 60);
  EXPECT_FLOAT_EQ(pts[0].y, 35);
  EXPECT_NEAR(pts[1].x, 95, 1e-4);  // right-top arc from -90 degrees, r = 15
  EXPECT_NEAR(pts[1].y, 20, 1e-4);
  EXPECT_NEAR(pts[7].x, 110, 1e-4);  // right-bottom arc from 0 degrees
  EXPECT_NEAR(pts[7].y, 35, 1e-4);
  EXPECT_FLOAT_EQ(pts.back().x, pts[1].x);
  EXPECT_FLOAT_EQ(pts.back().y, pts[1].y);
  for (const SDL_FPoint& p : pts) {
    EXPECT_GE(p.x, 10 - 1e-4);
    EXPECT_LE(p.x, 110 + 1e-4);
    EXPECT_GE(p.y, 20 - 1e-4);
    EXPECT_LE(p.y, 50 + 1e-4);
  }
}

TEST(SetupPainter, BarFillAndStripes) {
  const SDL_FRect bar{232, 430, 816, 50};  // 804 units of fill at 1000
  struct Case {
    int32_t permille;
    float width;
    size_t stripes;
  } cases[] = {{0, 0, 0}, {2, 0, 0}, {3, 2.412f, 0}, {-40, 0, 0}, {500, 402, 25}, {1000, 804, 50}, {4000, 804, 50}};
  for (const Case& c : cases) {
    const SetupBarFill f = setup_progress_fill(bar, c.permille);
    EXPECT_NEAR(f.width, c.width, 1e-3) << c.permille;
    EXPECT_EQ(f.stripes.size(), c.stripes) << c.permille;
    for (size_t i = 0; i < f.stripes.size(); ++i) {
      EXPECT_FLOAT_EQ(f.stripes[i], bar.x + 20 + 16 * static_cast<float>(i));
      EXPECT_LT(f.stripes[i], bar.x + 6 + f.width);
    }
  }

  // Drawn: a bar at 2 per mille shows the trough where the fill would start;
  // at 500 the fill is amber between the stripes and the trough past it.
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 1280, 960, 32, SDL_PIXELFORMAT_ABGR8888);
  ASSERT_NE(target, nullptr);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
  ASSERT_NE(r, nullptr);
  SetupPainter p;
  p.renderer = r;
  setup_draw_progress_bar(p, bar, 2);
  EXPECT_TRUE(same(pixel(r, 240, 455), setup_colour::trough));
  EXPECT_TRUE(same(pixel(r, 233, 455), setup_colour::white));  // the frame
  setup_draw_progress_bar(p, bar, 500);
  EXPECT_TRUE(same(pixel(r, 245, 455), setup_colour::amber));
  EXPECT_FALSE(same(pixel(r, 253, 455), setup_colour::amber));  // a stripe at x + 20
  EXPECT_TRUE(same(pixel(r, 700, 455), setup_colour::trough));
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(target);
}

TEST(SetupPainter, FontsAndCacheFollowTheWindowScale) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* win = SDL_CreateWindow("painter", 0, 0, 2560, 1920, SDL_WINDOW_RESIZABLE);
  ASSERT_NE(win, nullptr) << SDL_GetError();
  SDL_Renderer* r = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
  ASSERT_NE(r, nullptr) << SDL_GetError();
  SDL_RenderSetLogicalSize(r, 1280, 960);
  platform_sync_window(win);

  std::string error;
  SetupPainter p;
  ASSERT_FALSE(setup_painter_open(p, r, "/nonexistent", error));
  EXPECT_EQ(error.rfind("can't open the font /nonexistent/Jost-ExtraBoldItalic.ttf: ", 0), 0u) << error;
  setup_painter_close(p);
  ASSERT_TRUE(setup_painter_open(p, r, font_folder(), error)) << error;

  // A font opened at 172 points is as tall as style 0 at scale 2.
  TTF_Font* ref = TTF_OpenFont((font_folder() + "/Jost-ExtraBoldItalic.ttf").c_str(), 172);
  ASSERT_NE(ref, nullptr);
  setup_painter_begin_frame(p);
  EXPECT_FLOAT_EQ(p.scale, 2.0f);
  EXPECT_EQ(TTF_FontHeight(p.fonts[0]), TTF_FontHeight(ref));
  TTF_CloseFont(ref);

  // Text is cached per colour and anchor; its height comes back in logical
  // units; an empty text draws nothing.
  const float h = setup_draw_text(p, kSetupStyleBody, "Done.", 640, 370, setup_colour::pale, kSetupCentre, 0);
  EXPECT_NEAR(h, static_cast<float>(TTF_FontHeight(p.fonts[kSetupStyleBody])) / 2, 0.5f);
  setup_draw_text(p, kSetupStyleBody, "Done.", 640, 370, setup_colour::pale, kSetupCentre, 0);
  setup_draw_text(p, kSetupStyleBody, "Done.", 640, 370, setup_colour::white, kSetupCentre, 0);
  setup_draw_text(p, kSetupStyleBody, "Done.", 640, 370, setup_colour::pale, kSetupLeft, 0);
  EXPECT_EQ(setup_draw_text(p, kSetupStyleBody, "", 640, 370, setup_colour::pale, kSetupLeft, 0), 0);
  EXPECT_EQ(p.cache.size(), 3u);

  // A width change under 0.001 of scale keeps the fonts and the cache; a
  // bigger one sizes them again and empties the cache.
  SDL_SetWindowSize(win, 2561, 1921);
  platform_sync_window(win);
  setup_painter_begin_frame(p);
  EXPECT_FLOAT_EQ(p.scale, 2.0f);
  EXPECT_EQ(p.cache.size(), 3u);
  SDL_SetWindowSize(win, 200, 150);
  platform_sync_window(win);
  setup_painter_begin_frame(p);
  EXPECT_FLOAT_EQ(p.scale, 0.25f);
  EXPECT_TRUE(p.cache.empty());

  setup_painter_close(p);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(win);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace setup_painter_test

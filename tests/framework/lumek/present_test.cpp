/*
 * Checks, without opening a window, where the render target is placed, when a frame rate is
 * published and what the per-frame calls leave behind. The geometry and rate tests call free
 * functions on structs they fill themselves, a fresh one for each case. The later tests go through
 * Framework, whose context holds one layout, and watch the layout editor's state there. Their
 * steps build on each other: a view recorded by one draw is what a later draw must leave alone,
 * and a layout step has to run before there is editing history to reset.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include <memory>

#include "framework/lumek/framework.h"
#include "framework/debug/debug.h"

namespace lumek {
namespace {

// The target is first fitted to the window: 1280 x 720 in 1920 x 1200 scales by 1.5 to 1920 x
// 1080, leaving 60 above and below. Margins then cut that rectangle without refitting it, so left
// 0.45 takes 864 and leaves 1056 x 1080. A side never drops below 4. Zoom works about the centre
// of what is left: 4 x 8 at 3.6, 0 doubled is 8 x 16 at 1.6, -4.
TEST(PresentGeometry, FitZoomPanMarginsAndStretch) {
  constexpr RenderScaleMode F = kRenderScaleFit, S = kRenderScaleStretch;
  struct Case {
    const char* what;
    int32_t render_w, render_h;
    RenderScaleMode scale_mode;
    float zoom, pan_x, pan_y, left, right, top, bottom;
    int32_t out_w, out_h;
    float x, y, w, h;
  } cases[] = {
      {"letterbox", 1280, 720, F, 1, 0, 0, 0, 0, 0, 0, 1920, 1200, 0, 60, 1920, 1080},
      {"square window", 1280, 720, F, 1, 0, 0, 0, 0, 0, 0, 1000, 1000, 0, 218.75f, 1000, 562.5f},
      {"pillarbox", 640, 640, F, 1, 0, 0, 0, 0, 0, 0, 1280, 720, 280, 0, 720, 720},
      {"left 0.6 counts 0.45", 1280, 720, F, 1, 0, 0, 0.6f, 0, 0, 0, 1920, 1080, 864, 0, 1056, 1080},
      {"left 0.45", 1280, 720, F, 1, 0, 0, 0.45f, 0, 0, 0, 1920, 1080, 864, 0, 1056, 1080},
      {"negative left counts 0", 1280, 720, F, 1, 0, 0, -0.2f, 0, 0, 0, 1920, 1080, 0, 0, 1920, 1080},
      {"margins leave under 4 px", 16, 16, F, 1, 0, 0, 0.45f, 0.45f, 0, 0, 8, 8, 3.6f, 0, 4, 8},
      {"same, zoom 2", 16, 16, F, 2, 0, 0, 0.45f, 0.45f, 0, 0, 8, 8, 1.6f, -4, 8, 16},
      {"vertical margins", 16, 16, F, 1, 0, 0, 0, 0, 0.45f, 0.45f, 8, 8, 0, 3.6f, 8, 4},
      {"zoom 0 is a tenth", 1280, 720, F, 0, 0, 0, 0, 0, 0, 0, 1920, 1080, 864, 486, 192, 108},
      {"NaN zoom is a tenth, NaN margin none", 1280, 720, F, NAN, 0, 0, NAN, 0, 0, 0, 1920, 1080, 864, 486, 192, 108},
      {"pan in window pixels", 1280, 720, F, 1, 10, -20, 0, 0, 0, 0, 1920, 1080, 10, -20, 1920, 1080},
      {"stretch ignores the rest", 1280, 720, S, 3, 50, 50, 0.3f, 0.3f, 0.3f, 0.3f, 1000, 1000, 0, 0, 1000, 1000},
      {"no render size fills", 0, 720, F, 1, 0, 0, 0, 0, 0, 0, 800, 600, 0, 0, 800, 600},
      {"empty window counts 1x1", 1280, 720, F, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.21875f, 4, 4},
  };
  for (const Case& c : cases) {
    FrameworkVideo v;
    v.render_width = c.render_w;
    v.render_height = c.render_h;
    v.render_scale_mode = c.scale_mode;
    v.preview_zoom = c.zoom;
    v.preview_pan_x = c.pan_x;
    v.preview_pan_y = c.pan_y;
    v.safe_area_left = c.left;
    v.safe_area_right = c.right;
    v.safe_area_top = c.top;
    v.safe_area_bottom = c.bottom;
    float r[4] = {};
    lumek_presented_rect(v, c.out_w, c.out_h, r);
    // The tolerance is needed because fractions such as 0.45 have no exact float value.
    EXPECT_NEAR(r[0], c.x, 1e-3) << c.what;
    EXPECT_NEAR(r[1], c.y, 1e-3) << c.what;
    EXPECT_NEAR(r[2], c.w, 1e-3) << c.what;
    EXPECT_NEAR(r[3], c.h, 1e-3) << c.what;
  }
}

TEST(PresentFps, FirstRateAfterHalfASecondOfFrames) {
  struct Case {
    uint64_t interval_ms;
    int32_t frames_to_publish;  // counted after the first, sampling frame
    int32_t fps;
  } cases[] = {{16, 32, 63}, {100, 5, 10}, {1000, 1, 1}, {600, 1, 2}};
  for (const Case& c : cases) {
    FrameworkContext ctx;
    // Times are in nanoseconds. The start is not 0, so the check below can tell a stored start
    // from the field's initial value.
    const uint64_t t0 = 7'000'000'000ull;
    lumek_count_frame(ctx, t0);
    EXPECT_EQ(ctx.fps_sample_start, t0);
    EXPECT_EQ(ctx.fps_frames, 0);
    // These frames all fall short of the half second. With one frame to publish the loop does not
    // run at all.
    for (int32_t k = 1; k < c.frames_to_publish; ++k) lumek_count_frame(ctx, t0 + k * c.interval_ms * 1'000'000);
    EXPECT_EQ(ctx.fps, 0) << c.interval_ms;
    const uint64_t at = t0 + c.frames_to_publish * c.interval_ms * 1'000'000;
    lumek_count_frame(ctx, at);
    EXPECT_EQ(ctx.fps, c.fps) << c.interval_ms;
    // Publishing starts the next sample at the same frame, with the count back at 0.
    EXPECT_EQ(ctx.fps_sample_start, at);
    EXPECT_EQ(ctx.fps_frames, 0);
  }
}

// The same calls run twice, first with no video object and then with one that has no renderer. A
// sample start still at 0 shows that no frame was counted, and the presented rectangle keeps its
// initial values.
TEST(PresentFrame, NothingWithoutVideoOrRenderer) {
  FrameworkContext ctx;
  EXPECT_FALSE(lumek_present_render_target(ctx));
  lumek_end_frame(ctx);
  lumek_render_frame(ctx);
  EXPECT_EQ(ctx.fps_sample_start, 0u);
  ctx.video = std::make_unique<FrameworkVideo>();
  EXPECT_FALSE(lumek_present_render_target(ctx));
  lumek_end_frame(ctx);
  lumek_render_frame(ctx);
  EXPECT_EQ(ctx.fps_sample_start, 0u);
  const float initial[4] = {0, 0, 1280, 720};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ctx.video->presented_rect[i], initial[i]);
  ctx.video.reset();
}

// A renderer on a plain surface: enough for the overlay, no window needed.
struct SurfaceRenderer {
  // A constructor cannot use ASSERT, so a failure leaves the renderer null and the test has to
  // check it before drawing.
  SurfaceRenderer() {
    surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA8888);
    renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  }
  ~SurfaceRenderer() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
  }
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
};

class FacadeFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    lumek_create(fw);
    ctx().ui_layouts = {lumek_make_layout(1, "hud", 1280, 720)};
  }
  // ctx() reads through the framework, so the video object has to be dropped before lumek_destroy.
  void TearDown() override {
    ctx().video.reset();
    lumek_destroy(fw);
  }
  FrameworkContext& ctx() { return fw.context(); }
  void expect_view(float x, float y, float w, float h) {
    const float* v = ctx().layout_editor.view;
    EXPECT_FLOAT_EQ(v[0], x);
    EXPECT_FLOAT_EQ(v[1], y);
    EXPECT_FLOAT_EQ(v[2], w);
    EXPECT_FLOAT_EQ(v[3], h);
  }
  Framework fw;
};

// Both calls set frame_dt, but the clock moves with update_menus alone: 5.0 stays through
// update_layouts, then 5.0 + 0.5 = 5.5.
TEST_F(FacadeFrame, UpdateLayoutsSetsFrameTimeOnly) {
  ctx().total_time = 5.0;
  fw.update_layouts(0.25f);
  EXPECT_FLOAT_EQ(ctx().frame_dt, 0.25f);
  EXPECT_EQ(ctx().total_time, 5.0);
  // The layout step ran: the editing state now belongs to the one layout.
  EXPECT_TRUE(ctx().layout_editor.has_active);
  EXPECT_EQ(ctx().layout_editor.active_id, 1);

  // update_menus goes through update, which does advance the clock.
  ctx().toasts.push_back(MenuToast{"bye", 1.7f});
  fw.update_menus(0.5f, 640, 480);
  EXPECT_FLOAT_EQ(ctx().frame_dt, 0.5f);
  EXPECT_EQ(ctx().total_time, 5.5);
  EXPECT_TRUE(ctx().toasts.empty());
}

TEST_F(FacadeFrame, DrawOverlaysMapsTheEditorOverThePresentedRect) {
  SurfaceRenderer sr;
  ASSERT_NE(sr.renderer, nullptr) << SDL_GetError();

  // Editor off: the overlay is not drawn and records nothing.
  fw.draw_overlays(sr.renderer, 640, 480);
  expect_view(0, 0, 0, 0);

  ctx().layout_editor.active = true;
  fw.draw_overlays(sr.renderer, 640, 480);  // no video: the given size at 0, 0
  expect_view(0, 0, 640, 480);

  ctx().video = std::make_unique<FrameworkVideo>();
  // The fractions tell truncation from rounding: 100.9 and 50.99 become 100 and 50, while x and y
  // keep theirs.
  const float rect[4] = {10.5f, 20.25f, 100.9f, 50.99f};
  std::copy(rect, rect + 4, ctx().video->presented_rect);
  fw.draw_overlays(sr.renderer, 640, 480);
  expect_view(10.5f, 20.25f, 100, 50);  // width and height truncated

  // Without a renderer or without layouts the overlay leaves the view alone.
  ctx().video->presented_rect[0] = 99;
  // The rectangle's x was just changed to 99, so a draw that wrongly recorded the view would show
  // 99 where the last check expects 10.5.
  fw.draw_overlays(nullptr, 640, 480);
  ctx().ui_layouts.clear();
  fw.draw_overlays(sr.renderer, 640, 480);
  expect_view(10.5f, 20.25f, 100, 50);
}

TEST_F(FacadeFrame, ResetDebugUi) {
  LayoutEditor& e = ctx().layout_editor;
  // This step ties the editor to the layout and records its first history entry, so the reset
  // below has something to clear.
  fw.update_layouts(0.0f);
  e.active = true;
  e.status = "Layout saved";
  e.status_time = 2.0f;
  e.state.redo.push_back(ctx().ui_layouts[0]);
  e.state.selection = {0};
  ASSERT_EQ(e.state.history.size(), 1u);
  // Held by reference, so the checks after the reset read the live state and not a copy.
  DebugBarState& d = menu_debug_state();
  d.debug_on = true;
  d.bar_shown = false;
  d.binds_open = d.layouts_open = d.video_open = true;
  d.debug_windows.push_back(DebugWindow{"Physics", 0, "", [](bool*) {}, true});

  fw.reset_debug_ui();
  EXPECT_FALSE(e.active);
  EXPECT_TRUE(e.status.empty());
  EXPECT_EQ(e.status_time, 0.0f);
  EXPECT_TRUE(e.state.history.empty());
  EXPECT_TRUE(e.state.redo.empty());
  EXPECT_FALSE(e.has_active);
  EXPECT_FALSE(d.debug_on);
  // The bar flag goes back to true while the other flags go to false, which is why the test sets
  // it to false beforehand.
  EXPECT_TRUE(d.bar_shown);
  EXPECT_FALSE(d.binds_open || d.layouts_open || d.video_open);
  EXPECT_TRUE(d.debug_windows.empty());

  // The next frame starts a fresh editing state for the current layout.
  fw.update_layouts(0.0f);
  EXPECT_TRUE(e.has_active);
  // A single entry means the history was started anew and not added to; the selection of item 0
  // made above is gone as well.
  EXPECT_EQ(e.state.history.size(), 1u);
  EXPECT_TRUE(e.state.selection.empty());
}

}  // namespace
}  // namespace lumek

// lumek_host: starts the framework with its own window and render target and
// runs its frame: events, the input poll, the layouts, and a picture of the
// current layout's objects over the presented rectangle with a 5 x 5 marker
// where the mouse is in render pixels. With --debug the Dear ImGui overlay
// runs over the window (F10 the debug bar, Ctrl+L the layout editor, which
// then draws the objects in place of the host's picture).
//
//   lumek_host [--window WxH] [--render WxH] [--data-root PATH] [--frames N] [--capture PATH] [--debug]
//
// Prints "render X Y" whenever the mouse moves over the render target, and
// "status TEXT" whenever the layout editor shows a new message. With
// --frames it stops after N frames, writing the window's picture (PNG) to
// --capture first when given. Exits with 2 on a bad option, 1 when the video
// cannot start.
#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "framework/debug/debug.h"
#include "framework/lumek/framework.h"

namespace {

struct Options {
  int32_t window_w = 1280, window_h = 720;
  int32_t render_w = 640, render_h = 480;
  std::string data_root;
  long frames = -1;  // -1: until the window closes
  std::string capture;
  bool debug = false;
};

constexpr SDL_Color kTargetColour{30, 30, 45, 255};
constexpr SDL_Color kMarkerColour{255, 255, 255, 255};
constexpr SDL_Color kObjectColours[] = {
    {200, 80, 80, 255}, {80, 200, 80, 255}, {80, 80, 200, 255}, {200, 200, 80, 255}};
constexpr int kMarkerSize = 5;
constexpr Uint32 kFrameMs = 16;

int usage() {
  std::fprintf(stderr,
               "usage: lumek_host [--window WxH] [--render WxH] [--data-root PATH] [--frames N] [--capture PATH] "
               "[--debug]\n");
  return 2;
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--debug") {
      o.debug = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    if (a == "--window") {
      if (!lumek::lumek_parse_resolution(v, o.window_w, o.window_h)) return false;
    } else if (a == "--render") {
      if (!lumek::lumek_parse_resolution(v, o.render_w, o.render_h)) return false;
    } else if (a == "--data-root") {
      o.data_root = v;
    } else if (a == "--frames") {
      char* end = nullptr;
      o.frames = std::strtol(v, &end, 10);
      if (!*v || *end || o.frames < 0) return false;
    } else if (a == "--capture") {
      o.capture = v;
    } else {
      return false;
    }
  }
  return true;
}

void fill(SDL_Renderer* r, const SDL_Rect& rect, SDL_Color c) {
  SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
  SDL_RenderFillRect(r, &rect);
}

// Whole pixels, edges rounded, so the picture is exact at any window size.
SDL_Rect whole(const lumek::LayoutRect& r) {
  const long x0 = std::lround(r.x), y0 = std::lround(r.y);
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::lround(r.x + r.w) - x0),
          static_cast<int>(std::lround(r.y + r.h) - y0)};
}

// The layout's objects over the presented rectangle, then the marker at the
// window pixel of the mouse's render pixel.
void draw_overlay(lumek::FrameworkContext& ctx) {
  const lumek::FrameworkVideo& v = *ctx.video;
  const lumek::LayoutRect shown{v.presented_rect[0], v.presented_rect[1], v.presented_rect[2], v.presented_rect[3]};
  const lumek::UiLayout* l = lumek::layout_editor_active(ctx) ? nullptr : lumek::layout_current(ctx);
  if (l) {
    size_t k = 0;
    for (const lumek::UiLayoutObject& o : l->objects)
      fill(v.renderer, whole(lumek::layout_rect_to_target(shown, {o.x, o.y, o.w, o.h})),
           kObjectColours[k++ % std::size(kObjectColours)]);
  }
  if (!ctx.input.mouse_over_render) return;
  const float sx = shown.w / static_cast<float>(v.render_width), sy = shown.h / static_cast<float>(v.render_height);
  const int cx = static_cast<int>(std::floor(shown.x + (ctx.input.mouse_render_px[0] + 0.5f) * sx));
  const int cy = static_cast<int>(std::floor(shown.y + (ctx.input.mouse_render_px[1] + 0.5f) * sy));
  fill(v.renderer, {cx - kMarkerSize / 2, cy - kMarkerSize / 2, kMarkerSize, kMarkerSize}, kMarkerColour);
}

bool capture(SDL_Renderer* r, const std::string& path) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(r, &w, &h) != 0) return false;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
  if (!s) return false;
  bool ok = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGB24, s->pixels, s->pitch) == 0 &&
            IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (!parse(argc, argv, opt)) return usage();

  lumek::FrameworkConfig cfg;
  cfg.app_name = "lumek host";
  cfg.data_root = opt.data_root;
  cfg.window_width = opt.window_w;
  cfg.window_height = opt.window_h;
  cfg.render_width = opt.render_w;
  cfg.render_height = opt.render_h;
  cfg.resizable = 0;
  cfg.apply_window_mode = 0;
  cfg.fps_overlay = 0;
  lumek::Framework fw;
  lumek::lumek_create(fw);
  fw.start(cfg);
  lumek::FrameworkContext& ctx = fw.context();
  if (!fw.start_video() || !ctx.video || !ctx.video->renderer) {
    std::fprintf(stderr, "lumek_host: the video did not start: %s\n", SDL_GetError());
    fw.shutdown();
    lumek::lumek_destroy(fw);
    return 1;
  }
  // The render target keeps the asked size instead of following the window.
  lumek::lumek_settings_set_int(ctx.top_level_settings, "lumek.video.match_render_to_window", 0);
  if (!lumek::lumek_set_render_size(ctx, opt.render_w, opt.render_h)) {
    std::fprintf(stderr, "lumek_host: no %dx%d render target: %s\n", opt.render_w, opt.render_h, SDL_GetError());
    fw.shutdown();
    lumek::lumek_destroy(fw);
    return 1;
  }

  if (opt.debug && !lumek::debug_ui_init(ctx.video->window, ctx.video->renderer)) {
    std::fprintf(stderr, "lumek_host: the debug overlay did not start\n");
    fw.shutdown();
    lumek::lumek_destroy(fw);
    return 1;
  }

  float last_x = -1.0f, last_y = -1.0f;
  float last_status_time = 0.0f;
  int status = 0;
  for (long frame = 0; ctx.running && (opt.frames < 0 || frame < opt.frames); ++frame) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) fw.handle_event(e);
    fw.poll_input();
    fw.update(kFrameMs / 1000.0f);
    lumek::debug_ui_new_frame();
    fw.update_layouts(kFrameMs / 1000.0f);
    // Every new message starts its time afresh, a repeated text too.
    if (ctx.layout_editor.status_time > last_status_time && !ctx.layout_editor.status.empty()) {
      std::printf("status %s\n", ctx.layout_editor.status.c_str());
      std::fflush(stdout);
    }
    last_status_time = ctx.layout_editor.status_time;
    if (ctx.input.mouse_over_render &&
        (ctx.input.mouse_render_px[0] != last_x || ctx.input.mouse_render_px[1] != last_y)) {
      last_x = ctx.input.mouse_render_px[0];
      last_y = ctx.input.mouse_render_px[1];
      std::printf("render %g %g\n", static_cast<double>(last_x), static_cast<double>(last_y));
      std::fflush(stdout);
    }

    lumek::FrameworkVideo& v = *ctx.video;
    SDL_SetRenderTarget(v.renderer, v.render_target);
    SDL_SetRenderDrawColor(v.renderer, kTargetColour.r, kTargetColour.g, kTargetColour.b, kTargetColour.a);
    SDL_RenderClear(v.renderer);
    fw.present_render_target();
    draw_overlay(ctx);
    // The framework's present order: the editor overlay, the debug bar and
    // windows, then Dear ImGui's drawing.
    fw.draw_overlays(v.renderer, v.window_width, v.window_height);
    lumek::menu_imgui_render();
    if (opt.frames >= 0 && frame + 1 == opt.frames && !opt.capture.empty() && !capture(v.renderer, opt.capture)) {
      std::fprintf(stderr, "lumek_host: capture %s failed: %s\n", opt.capture.c_str(), SDL_GetError());
      status = 1;
    }
    fw.end_frame();
    SDL_Delay(kFrameMs);
  }
  lumek::debug_ui_shutdown();
  fw.shutdown();
  lumek::lumek_destroy(fw);
  return status;
}

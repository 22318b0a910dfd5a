// Frame presentation: the render target into the window, the framework's
// whole frame in its fixed order, and the frame-rate measurement.
#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "framework/lumek/framework.h"
#include "framework/debug/debug.h"
#include "platform/time.h"

namespace lumek {

// Writes x, y, width and height into out. Outside stretch mode the target's aspect ratio is fitted
// into the output, then margins, zoom and pan apply. A 1440x1080 target in a 1920x1080 output,
// with zoom 1 and no margins or pan, gives 240, 0, 1440, 1080.
void lumek_presented_rect(const FrameworkVideo& v, int32_t out_w, int32_t out_h, float out[4]) {
  const float ow = static_cast<float>(out_w), oh = static_cast<float>(out_h);
  if (v.render_scale_mode == kRenderScaleStretch) {
    out[0] = 0.0f;
    out[1] = 0.0f;
    out[2] = ow;
    out[3] = oh;
    return;
  }
  // The floor of 1 keeps W / H from dividing by zero; the margins below still scale with the
  // unfloored size.
  const float W = static_cast<float>(std::max(out_w, 1)), H = static_cast<float>(std::max(out_h, 1));
  float fit_w = W, fit_h = H, off_x = 0.0f, off_y = 0.0f;
  if (v.render_width > 0 && v.render_height > 0) {
    const float a = static_cast<float>(v.render_width) / static_cast<float>(v.render_height);
    if (a <= W / H) {
      fit_w = a * H;
      off_x = (W - fit_w) * 0.5f;
    } else {
      fit_h = W / a;
      off_y = (H - fit_h) * 0.5f;
    }
  }
  // Settings floats may read as NaN ("nan" parses): NaN zoom counts as the
  // smallest zoom and a NaN margin as none.
  const float zoom = v.preview_zoom > 0.1f ? v.preview_zoom : 0.1f;
  // The cap of 0.45 means two opposite margins take at most 90 percent of the output.
  auto margin = [](float f) { return f > 0.0f ? std::min(f, 0.45f) : 0.0f; };
  const float left = margin(v.safe_area_left) * ow, right = margin(v.safe_area_right) * ow;
  const float top = margin(v.safe_area_top) * oh, bottom = margin(v.safe_area_bottom) * oh;
  // Margins are fractions of the output, not of the fitted picture, so they can exceed it: a
  // fitted width of 500 in an output of 1000 with both margins at 0.45 gives 500 - 900, which the
  // floor turns into 4.
  const float avail_w = std::max(fit_w - (left + right), 4.0f);
  const float avail_h = std::max(fit_h - (top + bottom), 4.0f);
  const float w = zoom * avail_w, h = zoom * avail_h;
  // Zoom works about the centre of the area between the margins: 1000 available pixels at zoom 2
  // start at 500 - 1000 = -500 before the pan.
  out[0] = v.preview_pan_x + (avail_w * 0.5f + off_x + left) - w * 0.5f;
  out[1] = v.preview_pan_y + (avail_h * 0.5f + off_y + top) - h * 0.5f;
  out[2] = w;
  out[3] = h;
}

void lumek_count_frame(FrameworkContext& ctx, uint64_t now_ns) {
  // Zero means no sample has begun; this first call sets the start and is not counted.
  if (ctx.fps_sample_start == 0) {
    ctx.fps_sample_start = now_ns;
    return;
  }
  ++ctx.fps_frames;
  const double elapsed = static_cast<double>(now_ns - ctx.fps_sample_start) / 1e9;
  // Until half a second has passed, ctx.fps keeps its last value. 31 frames in 0.5 s then give 62.
  if (elapsed < 0.5) return;
  ctx.fps = static_cast<int32_t>(std::lround(ctx.fps_frames / elapsed));
  ctx.fps_sample_start = now_ns;
  ctx.fps_frames = 0;
}

bool lumek_present_render_target(FrameworkContext& ctx) {
  if (!ctx.video || !ctx.video->renderer || !ctx.video->render_target) return false;
  FrameworkVideo& v = *ctx.video;
  // This must precede the size query, which would otherwise report the texture's size instead of
  // the window's.
  SDL_SetRenderTarget(v.renderer, nullptr);
  int out_w = 0, out_h = 0;
  if (SDL_GetRendererOutputSize(v.renderer, &out_w, &out_h) != 0) out_w = out_h = 0;
  v.window_width = std::max(out_w, 1);
  v.window_height = std::max(out_h, 1);
  SDL_SetRenderDrawColor(v.renderer, 5, 5, 10, 255);
  SDL_RenderClear(v.renderer);
  lumek_presented_rect(v, out_w, out_h, v.presented_rect);
  // The stretched copy needs no rectangle, but presented_rect is stored in both modes because the
  // editor overlay reads it.
  if (v.render_scale_mode == kRenderScaleStretch) {
    SDL_RenderCopy(v.renderer, v.render_target, nullptr, nullptr);
  } else {
    const SDL_FRect dst{v.presented_rect[0], v.presented_rect[1], v.presented_rect[2], v.presented_rect[3]};
    SDL_RenderCopyF(v.renderer, v.render_target, nullptr, &dst);
  }
  lumek_draw_fps_overlay(ctx, v.renderer);
  return true;
}

void lumek_end_frame(FrameworkContext& ctx) {
  if (!ctx.video || !ctx.video->renderer) return;
  SDL_RenderPresent(ctx.video->renderer);
  lumek_count_frame(ctx, platform_ticks_ns());
}

void lumek_render_frame(FrameworkContext& ctx) {
  if (!ctx.video || !ctx.video->renderer) return;
  const bool to_target = ctx.video->render_target != nullptr;
  if (to_target) SDL_SetRenderTarget(ctx.video->renderer, ctx.video->render_target);
  if (NamedHook* hook = menu_find_named_hook(ctx, ctx.active_hook); hook && hook->callback)
    hook->callback(ctx, ctx.hook_user_value);
  // The host's hook may have stopped the video.
  if (!ctx.video || !ctx.video->renderer) return;
  // Taken after the hook and the recheck, since a reference from before could dangle.
  FrameworkVideo& v = *ctx.video;
  if (to_target) SDL_SetRenderTarget(v.renderer, nullptr);
  // The result is ignored: without a render target the overlays and the present still run.
  lumek_present_render_target(ctx);
  lumek_draw_toasts(ctx, v.renderer, v.window_width);
  if (layout_editor_active(ctx)) {
    // Rounds to a whole pixel count, with NaN and negatives as 0. The inner cap is the largest
    // float below 2^31, so the conversion cannot overflow.
    const auto whole = [](float f) {
      return f > 0.0f ? static_cast<int32_t>(std::min(std::llround(std::min(f, 2147483520.0f)), 2147483647LL)) : 0;
    };
    layout_draw_editor_overlay(ctx, v.renderer, whole(v.presented_rect[2]), whole(v.presented_rect[3]),
                               v.presented_rect[0], v.presented_rect[1]);
  }
  if (ctx.show_input_devices) lumek_draw_input_devices(ctx, v.renderer);
  menu_draw_debug_bar(ctx);
  menu_imgui_render();
  lumek_end_frame(ctx);
}

}  // namespace lumek

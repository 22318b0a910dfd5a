// The handle's video operations, forwarded to the framework video.
#include <SDL.h>

#include "framework/lumek/framework.h"

namespace lumek {

// An empty handle gives false, because ctx_ is tested before it is dereferenced.
bool Framework::attach_video(SDL_Window* window, SDL_Renderer* renderer, int32_t render_width, int32_t render_height) {
  return ctx_ && lumek_attach_video(*ctx_, window, renderer, render_width, render_height);
}

bool Framework::start_video() { return ctx_ && lumek_start_video(*ctx_); }

VideoInfo Framework::video_info() {
  VideoInfo info;
  if (!ctx_ || !ctx_->video) return info;
  FrameworkVideo& v = *ctx_->video;
  if (v.window) {
    int w = 0, h = 0;
    SDL_GetWindowSize(v.window, &w, &h);
    // A zero or negative size is ignored and the last known one kept.
    if (w > 0 && h > 0) {
      v.window_width = w;
      v.window_height = h;
    }
  }
  // Must come after the window size is refreshed and before the fields are copied, so that info
  // holds the sizes that result.
  lumek_match_render_to_window(*ctx_);
  info.valid = true;
  info.window = v.window;
  info.renderer = v.renderer;
  info.render_target = v.render_target;
  info.window_width = v.window_width;
  info.window_height = v.window_height;
  info.render_width = v.render_width;
  info.render_height = v.render_height;
  return info;
}

// 0 for an empty handle.
int32_t Framework::frame_cap() { return ctx_ ? lumek_frame_cap(*ctx_) : 0; }

}  // namespace lumek

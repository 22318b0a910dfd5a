// The facade's per-frame drawing, menu, layout and debug UI operations.
#include <algorithm>
#include <cmath>

#include "framework/lumek/framework.h"
#include "framework/debug/debug.h"
#include "framework/menus/runtime.h"

namespace lumek {
namespace {

// Truncated toward zero; saturates where a float does not fit.
int32_t truncated(float f) {
  if (!(f > static_cast<float>(INT32_MIN))) return f != f ? 0 : INT32_MIN;
  if (f >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(f);
}

}  // namespace

void Framework::present_render_target() { lumek_present_render_target(*ctx_); }

void Framework::end_frame() { lumek_end_frame(*ctx_); }

void Framework::update_menus(float dt, int32_t width, int32_t height) {
  update(dt);
  menu_update(*ctx_, dt, width, height);
}

void Framework::draw_menus(SDL_Renderer* renderer, int32_t width, int32_t height) {
  menu_draw_screen(*ctx_, renderer, width, height);
}

void Framework::update_layouts(float dt) {
  ctx_->frame_dt = dt;  // the framework clock advances in update only
  layout_frame_update(*ctx_, dt);
  menu_debug_hotkeys(dt);
}

void Framework::draw_overlays(SDL_Renderer* renderer, int32_t width, int32_t height) {
  if (layout_editor_active(*ctx_)) {
    if (ctx_->video) {
      const float* r = ctx_->video->presented_rect;
      layout_draw_editor_overlay(*ctx_, renderer, truncated(r[2]), truncated(r[3]), r[0], r[1]);
    } else {
      layout_draw_editor_overlay(*ctx_, renderer, width, height, 0.0f, 0.0f);
    }
  }
  menu_draw_debug_bar(*ctx_);
}

void Framework::reset_debug_ui() {
  layout_editor_reset(*ctx_);
  menu_debug_reset();
}

}  // namespace lumek

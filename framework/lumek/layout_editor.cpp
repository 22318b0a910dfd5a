// The active layout and the layout editor's switch.
#include <algorithm>
#include <cstdint>

#include "framework/lumek/context.h"
#include "framework/layouts/layouts.h"

namespace lumek {
namespace {

// Clamps `current` into the list and stores it back; null for an empty list.
UiLayout* current_layout(FrameworkContext& ctx) {
  LayoutEditor& e = ctx.layout_editor;
  if (ctx.ui_layouts.empty()) return nullptr;
  e.current = std::clamp<int32_t>(e.current, 0, static_cast<int32_t>(ctx.ui_layouts.size()) - 1);
  return &ctx.ui_layouts[static_cast<size_t>(e.current)];
}

void choose_current(FrameworkContext& ctx) {
  LayoutEditor& e = ctx.layout_editor;
  if (ctx.ui_layouts.empty()) return;
  if (e.request_pending) {
    // The request stays pending: it wins again every frame until replaced.
    for (size_t i = 0; i < ctx.ui_layouts.size(); ++i) {
      const UiLayout& l = ctx.ui_layouts[i];
      if (l.id == e.request_id && l.width == e.request_width && l.height == e.request_height) {
        e.current = static_cast<int32_t>(i);
        return;
      }
    }
  }
  if (!ctx.video || ctx.video->render_width <= 0 || ctx.video->render_height <= 0) return;
  const int64_t rw = ctx.video->render_width, rh = ctx.video->render_height;
  bool found = false;
  int64_t best = 0;
  for (size_t i = 0; i < ctx.ui_layouts.size(); ++i) {
    const int64_t dx = ctx.ui_layouts[i].width - rw, dy = ctx.ui_layouts[i].height - rh;
    const int64_t d = dx * dx + dy * dy;
    if (!found || d < best) {
      found = true;
      best = d;
      e.current = static_cast<int32_t>(i);
    }
  }
}

// A fresh editing state for the layout: its first undo snapshot, nothing
// selected.
void activate(LayoutEditor& e, const UiLayout& layout) {
  e.state.history.clear();
  e.state.redo.clear();
  e.state.history.push_back(layout);
  e.state.selection.clear();
  e.state.primary = -1;
  e.has_active = true;
  e.active_id = layout.id;
  e.active_width = layout.width;
  e.active_height = layout.height;
  e.label_buffer_object = -1;
  e.label_buffer[0] = '\0';
}

}  // namespace

bool layout_editor_active(const FrameworkContext& ctx) { return ctx.layout_editor.active; }

void layout_editor_reset(FrameworkContext& ctx) {
  LayoutEditor& e = ctx.layout_editor;
  e.active = false;
  e.status.clear();
  e.status_time = 0.0f;
  e.state.history.clear();
  e.state.redo.clear();
  e.has_active = false;  // the next frame starts a fresh editing state
}

void layout_frame_update(FrameworkContext& ctx, float dt) {
  LayoutEditor& e = ctx.layout_editor;
  if (e.follow) choose_current(ctx);
  if (const UiLayout* l = current_layout(ctx)) {
    if (!e.has_active || l->id != e.active_id || l->width != e.active_width || l->height != e.active_height)
      activate(e, *l);
  } else {
    e.has_active = false;
    e.active_id = -1;
    e.active_width = e.active_height = 0;
  }
  // The editor's keys and mouse come through Dear ImGui, which this program
  // does not have; the status message still runs out.
  e.status_time = std::max(e.status_time - dt, 0.0f);
}

void layout_draw_editor_overlay(FrameworkContext& ctx, SDL_Renderer* renderer, int32_t w, int32_t h, float x, float y) {
  LayoutEditor& e = ctx.layout_editor;
  if (!renderer || !e.active || ctx.ui_layouts.empty()) return;
  // The next frame's mouse interaction maps the pointer through this area.
  e.view[0] = x;
  e.view[1] = y;
  e.view[2] = static_cast<float>(w);
  e.view[3] = static_cast<float>(h);
}

}  // namespace lumek

// The active layout, the layout editor's switch and keys, its editing
// operations on the context, and its overlay over the presented target.
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "framework/debug/debug.h"
#include "framework/layouts/layout_editor.h"
#include "framework/lumek/framework.h"

namespace lumek {
namespace {

constexpr float kStatusSeconds = 3.0f;
constexpr float kGridKeyStep = 0.01f;
constexpr float kNudgeStep = 0.01f, kNudgeShiftStep = 0.05f;

constexpr uint32_t kGridLine = lumek_rgba(40, 40, 50, 120);
constexpr uint32_t kGridLabel = lumek_rgba(150, 160, 190, 210);
constexpr uint32_t kObjectText = lumek_rgba(255, 255, 255, 200);
constexpr uint32_t kObjectFractions = lumek_rgba(210, 220, 240, 200);
constexpr uint32_t kDraggedFill = lumek_rgba(220, 200, 90, 70), kDraggedOutline = lumek_rgba(250, 230, 110, 230);
constexpr uint32_t kSelectedFill = lumek_rgba(120, 210, 120, 70), kSelectedOutline = lumek_rgba(140, 240, 140, 230);
constexpr uint32_t kObjectFill = lumek_rgba(60, 170, 255, 40), kObjectOutline = lumek_rgba(60, 170, 255, 200);
constexpr uint32_t kSelectionBox = lumek_rgba(180, 210, 255, 200);
constexpr uint32_t kActiveHandleFill = lumek_rgba(250, 230, 120, 170), kActiveHandleOutline = lumek_rgba(255, 250, 140, 240);
constexpr uint32_t kHandleFill = lumek_rgba(110, 170, 255, 140), kHandleOutline = lumek_rgba(40, 120, 230, 220);

// Sets e.current to the requested layout if its id and size both match, otherwise to the one
// nearest the render size by squared distance. For a 1280x720 target, 1920x1080 scores 640² + 360²
// = 539200 and 1024x768 scores 256² + 48² = 67840, so the latter wins. Without a usable render
// size the previous choice stands.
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
    // Taken in 64 bits, since the square of a difference of 46341 or more no longer fits in 32.
    const int64_t dx = ctx.ui_layouts[i].width - rw, dy = ctx.ui_layouts[i].height - rh;
    const int64_t d = dx * dx + dy * dy;
    // The strict comparison keeps the earliest layout on a tie.
    if (!found || d < best) {
      found = true;
      best = d;
      e.current = static_cast<int32_t>(i);
    }
  }
}

// The editing state follows the current layout's id and resolution.
void key_editing_state(FrameworkContext& ctx) {
  LayoutEditor& e = ctx.layout_editor;
  UiLayout* l = layout_current(ctx);
  // With no layout the key is forgotten, so one that is loaded later starts afresh even if its id
  // and size are the same as before.
  if (!l) {
    e.has_active = false;
    e.active_id = -1;
    e.active_width = e.active_height = 0;
    return;
  }
  if (e.has_active && l->id == e.active_id && l->width == e.active_width && l->height == e.active_height) return;
  // History and selection belong to one layout: undo entries hold its states and the selection
  // holds positions in its object list. Both are therefore replaced before the new key is stored.
  layout_editor_activate(ctx, *l);
  layout_editor_clear_selection(ctx);
  e.has_active = true;
  e.active_id = l->id;
  e.active_width = l->width;
  e.active_height = l->height;
  // -1 equals no object's position, which makes the panel refill its label buffer for the next
  // object shown.
  e.label_buffer_object = -1;
  e.label_buffer[0] = '\0';
}

// With repeat set, a held key reports again at Dear ImGui's repeat rate; without it, only the
// initial press counts.
bool pressed(int32_t scancode, bool repeat) { return ImGui::IsKeyPressed(scancode, repeat); }

// Gives lumek_random_object_id the signature that LayoutEditorInput::new_id takes; both arguments
// go unread.
int32_t new_object_id(const UiLayout&, void*) { return lumek_random_object_id(); }

// Opposite keys pressed in the same frame cancel out. Left alone with Shift gives -0.05, Right
// alone without it 0.01.
float arrow_nudge(int32_t minus, int32_t plus, float step) {
  const bool a = pressed(minus, false), b = pressed(plus, false);
  return a == b ? 0.0f : (a ? -step : step);
}

void save_current(FrameworkContext& ctx) {
  const UiLayout* l = layout_current(ctx);
  if (!l) return;
  if (lumek_save_ui_layout(*l)) {
    // Cleared only after a successful write, so a failed save leaves the layout marked as
    // modified.
    layout_editor_clear_modified(ctx.layout_editor.state);
    layout_set_status(ctx, "Layout saved");
  } else {
    layout_set_status(ctx, "Failed to save layout");
  }
}

// Snap and the grid step: plain keys, so they stand back while a text field
// takes typing.
void grid_keys(LayoutEditorState& s) {
  if (pressed(SDL_SCANCODE_G, true)) s.snap = !s.snap;
  // Equals makes the grid finer and minus makes it coarser: from 0.05 they lead to 0.04 and 0.06,
  // held within the two grid limits.
  if (pressed(SDL_SCANCODE_EQUALS, true)) s.grid = std::max(s.grid - kGridKeyStep, kLayoutGridMinStep);
  if (pressed(SDL_SCANCODE_MINUS, true)) s.grid = std::min(s.grid + kGridKeyStep, kLayoutGridMaxStep);
}

// Gathers one frame of mouse and keyboard state into a LayoutEditorInput and lets
// layout_editor_interact apply it to the current layout. While typing is true the editing keys
// keep their default values, but the mouse and the modifiers are still passed on.
void interact(FrameworkContext& ctx, bool typing) {
  LayoutEditor& e = ctx.layout_editor;
  UiLayout* l = layout_current(ctx);
  if (!l) return;
  const ImGuiIO& io = ImGui::GetIO();
  LayoutEditorInput in;
  in.mouse_x = static_cast<float>(ctx.input.mouse_x);
  in.mouse_y = static_cast<float>(ctx.input.mouse_y);
  // A button held over a Dear ImGui window reads as released, so clicks in the panel do not reach
  // objects beneath it.
  in.left_down = (ctx.input.mouse_buttons & 1u) != 0 && !menu_imgui_wants_mouse();
  in.ctrl = io.KeyCtrl;
  in.shift = io.KeyShift;
  if (!typing) {
    in.undo = io.KeyCtrl && pressed(SDL_SCANCODE_Z, false);
    in.redo = io.KeyCtrl && pressed(SDL_SCANCODE_Y, false);
    in.copy = io.KeyCtrl && pressed(SDL_SCANCODE_C, false);
    in.paste = io.KeyCtrl && pressed(SDL_SCANCODE_V, false);
    in.remove = pressed(SDL_SCANCODE_DELETE, false);
    const float step = io.KeyShift ? kNudgeShiftStep : kNudgeStep;
    in.nudge_x = arrow_nudge(SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, step);
    in.nudge_y = arrow_nudge(SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, step);
  }
  in.new_id = new_object_id;
  const float* v = e.view;
  const LayoutEditResult r = layout_editor_interact(e.state, *l, in, LayoutRect{v[0], v[1], v[2], v[3]});
  if (!r.layout_changed) return;
  e.changed = true;
  // An undo or a removal can leave a different object or label at the same position, so the cached
  // text is dropped.
  e.label_buffer_object = -1;
  // Reached only when the layout did change, so an undo that altered nothing shows no message.
  if (in.undo)
    layout_set_status(ctx, "Undo");
  else if (in.redo)
    layout_set_status(ctx, "Redo");
}

void keys_and_mouse(FrameworkContext& ctx) {
  LayoutEditor& e = ctx.layout_editor;
  const bool ctrl = ImGui::GetIO().KeyCtrl;
  // Tested ahead of the active check, because this shortcut must also work while the editor is
  // off.
  if (ctrl && pressed(SDL_SCANCODE_L, true)) {
    e.active = !e.active;
    layout_set_status(ctx, e.active ? "Layout editor activated" : "Layout editor deactivated");
  }
  if (!e.active) return;
  // Saving needs Ctrl and is not held back by typing, unlike the keys below.
  if (ctrl && pressed(SDL_SCANCODE_S, true)) save_current(ctx);
  // While a Dear ImGui text field takes typing, its keys are the field's:
  // Delete, the arrows and Ctrl+Z/Y/C/V must not edit the layout as well.
  const bool typing = menu_imgui_wants_text();
  if (!typing) grid_keys(e.state);
  interact(ctx, typing);
}

// Cuts towards zero, so 12.9 becomes 12; text is placed on whole pixels.
int32_t whole(float v) { return static_cast<int32_t>(v); }

// Unpacks a colour with red in the lowest byte and alpha in the highest: 0x78322828 gives red 40,
// green 40, blue 50 and alpha 120.
void set_colour(SDL_Renderer* r, uint32_t c) {
  SDL_SetRenderDrawColor(r, c & 0xff, c >> 8 & 0xff, c >> 16 & 0xff, c >> 24);
}

// Draws the resize handles around a rectangle already in target pixels. The handle whose number
// equals active gets the bright colours; draw_objects passes -1 for an object that is not being
// dragged.
void draw_handles(SDL_Renderer* r, const LayoutRect& px, int32_t active) {
  for (const LayoutDrawHandle& h : layout_handle_rects(px)) {
    const float rect[4] = {h.rect.x, h.rect.y, h.rect.w, h.rect.h};
    const bool on = h.number == active;
    lumek_draw_rect_outlined(r, rect, on ? kActiveHandleFill : kHandleFill, on ? kActiveHandleOutline : kHandleOutline);
  }
}

void draw_grid(FrameworkContext& ctx, SDL_Renderer* r, int32_t w, int32_t h, float x, float y) {
  const LayoutGrid g = layout_grid_geometry(ctx.layout_editor.state.grid, x, y, w, h);
  if (g.lines.empty()) return;
  SDL_BlendMode old = SDL_BLENDMODE_NONE;
  // The grid colours are translucent and need blending, but the renderer is shared, so its blend
  // mode is saved here and put back at the end. The draw colour is not restored.
  SDL_GetRenderDrawBlendMode(r, &old);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  set_colour(r, kGridLine);
  for (const LayoutGridLine& l : g.lines) SDL_RenderDrawLineF(r, l.x0, l.y0, l.x1, l.y1);
  char text[32];
  for (const LayoutGridLabel& l : g.labels) {
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(l.t));
    lumek_draw_text(r, text, l.x, l.y, kGridLabel);
  }
  SDL_SetRenderDrawBlendMode(r, old);
}

// Draws every object's box, name and fractions, then the handles. A lone selected object carries
// its own handles; with two or more selected, one box around them all carries the handles instead.
// Like draw_grid, it restores the blend mode it found.
void draw_objects(FrameworkContext& ctx, SDL_Renderer* r, const UiLayout& l, const LayoutRect& view) {
  SDL_BlendMode old = SDL_BLENDMODE_NONE;
  SDL_GetRenderDrawBlendMode(r, &old);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  // This is -1 when nothing is dragged and then matches no object in the loop.
  const int32_t highlighted = layout_editor_drag_index(ctx);
  const bool single = layout_editor_selection_count(ctx) < 2;
  char text[96];
  for (size_t i = 0; i < l.objects.size(); ++i) {
    const UiLayoutObject& o = l.objects[i];
    const int32_t index = static_cast<int32_t>(i);
    const LayoutRect px = layout_rect_to_target(view, {o.x, o.y, o.w, o.h});
    const float rect[4] = {px.x, px.y, px.w, px.h};
    const bool selected = layout_editor_is_selected(ctx, index);
    // The drag test comes first, because a dragged object that is also selected would otherwise
    // get the selection colours.
    if (index == highlighted)
      lumek_draw_rect_outlined(r, rect, kDraggedFill, kDraggedOutline);
    else if (selected)
      lumek_draw_rect_outlined(r, rect, kSelectedFill, kSelectedOutline);
    else
      lumek_draw_rect_outlined(r, rect, kObjectFill, kObjectOutline);
    // An object labelled start with id 12 shows as "start (12)", and an unlabelled one as "12".
    const std::string name = o.label.empty() ? std::to_string(o.id) : o.label + " (" + std::to_string(o.id) + ")";
    lumek_draw_text(r, name.c_str(), whole(px.x) + 6, whole(px.y) + 6, kObjectText);
    std::snprintf(text, sizeof text, "x%.3f y%.3f w%.3f h%.3f", static_cast<double>(o.x), static_cast<double>(o.y),
                  static_cast<double>(o.w), static_cast<double>(o.h));
    lumek_draw_text(r, text, whole(px.x) + 6, whole(px.y) + 24, kObjectFractions);
    if (single && selected) draw_handles(r, px, index == highlighted ? layout_editor_drag_handle(ctx) : -1);
  }
  float left = 0, top = 0, right = 0, bottom = 0;
  if (!single && layout_editor_selection_bounds(ctx, l, left, top, right, bottom)) {
    // Bounds come as edges and the mapping takes a size: left 0.2 and right 0.7 give a width of
    // 0.5.
    LayoutRect px = layout_rect_to_target(view, {left, top, right - left, bottom - top});
    // Keeps a negative extent from reaching the outline and the handles.
    px.w = std::max(px.w, 0.0f);
    px.h = std::max(px.h, 0.0f);
    set_colour(r, kSelectionBox);
    const SDL_FRect outline{px.x, px.y, px.w, px.h};
    SDL_RenderDrawRectF(r, &outline);
    draw_handles(r, px, layout_editor_drag_handle(ctx));
  }
  SDL_SetRenderDrawBlendMode(r, old);
}

}  // namespace

// ---- the record ----

bool layout_editor_active(const FrameworkContext& ctx) { return ctx.layout_editor.active; }

// Switches the editor off and drops its message and history. The selection is not emptied here:
// with has_active false, key_editing_state clears it and records the first history entry as soon
// as there is a current layout.
void layout_editor_reset(FrameworkContext& ctx) {
  LayoutEditor& e = ctx.layout_editor;
  e.active = false;
  e.status.clear();
  e.status_time = 0.0f;
  layout_editor_clear_history(ctx);
  e.has_active = false;  // the next frame starts a fresh editing state
}

bool layout_has_layouts(const FrameworkContext& ctx) { return !ctx.ui_layouts.empty(); }

// Returns the chosen layout, or null only when there are none. The clamped position is written
// back, so with three layouts a stored 7 becomes 2 and -1 becomes 0. The pointer leads into
// ctx.ui_layouts and must not be kept across an append to that vector.
UiLayout* layout_current(FrameworkContext& ctx) {
  LayoutEditor& e = ctx.layout_editor;
  if (ctx.ui_layouts.empty()) return nullptr;
  e.current = std::clamp<int32_t>(e.current, 0, static_cast<int32_t>(ctx.ui_layouts.size()) - 1);
  return &ctx.ui_layouts[static_cast<size_t>(e.current)];
}

// A new message replaces the old one and restarts the full display time.
void layout_set_status(FrameworkContext& ctx, const std::string& text) {
  ctx.layout_editor.status = text;
  ctx.layout_editor.status_time = kStatusSeconds;
}

// Reading also clears the flag, so each change is reported to one caller only.
bool layout_take_changed(FrameworkContext& ctx) { return std::exchange(ctx.layout_editor.changed, false); }

// ---- editing operations ----

void layout_editor_activate(FrameworkContext& ctx, const UiLayout& layout) {
  // Clearing comes first, so that the state recorded next is the oldest one undo can reach.
  layout_editor_clear_history(ctx);
  layout_history_record(ctx.layout_editor.state, layout);
}

void layout_editor_record(FrameworkContext& ctx, const UiLayout& layout) {
  layout_history_record(ctx.layout_editor.state, layout);
}
bool layout_editor_undo(FrameworkContext& ctx, UiLayout& layout) {
  return layout_history_undo(ctx.layout_editor.state, layout);
}
bool layout_editor_redo(FrameworkContext& ctx, UiLayout& layout) {
  return layout_history_redo(ctx.layout_editor.state, layout);
}

void layout_editor_clear_history(FrameworkContext& ctx) {
  ctx.layout_editor.state.history.clear();
  ctx.layout_editor.state.redo.clear();
}

void layout_editor_set_view(FrameworkContext& ctx, float x, float y, float w, float h) {
  float* v = ctx.layout_editor.view;
  v[0] = x;
  v[1] = y;
  v[2] = w;
  v[3] = h;
}

LayoutRect layout_editor_view(const FrameworkContext& ctx) {
  const float* v = ctx.layout_editor.view;
  return {v[0], v[1], v[2], v[3]};
}

void layout_editor_select_only(FrameworkContext& ctx, int32_t i) { layout_selection_set(ctx.layout_editor.state, i); }
void layout_editor_select_add(FrameworkContext& ctx, int32_t i) { layout_selection_add(ctx.layout_editor.state, i); }
void layout_editor_deselect(FrameworkContext& ctx, int32_t i) { layout_selection_remove(ctx.layout_editor.state, i); }
void layout_editor_clear_selection(FrameworkContext& ctx) { layout_selection_clear(ctx.layout_editor.state); }

bool layout_editor_is_selected(const FrameworkContext& ctx, int32_t i) {
  return layout_selection_contains(ctx.layout_editor.state, i);
}

// This refers to the live list. Code that changes the selection while walking it must take a copy,
// as multi_object_table does.
const std::vector<int32_t>& layout_editor_selection(const FrameworkContext& ctx) {
  return ctx.layout_editor.state.selection;
}
int32_t layout_editor_selection_count(const FrameworkContext& ctx) {
  return static_cast<int32_t>(ctx.layout_editor.state.selection.size());
}
int32_t layout_editor_primary(const FrameworkContext& ctx) { return ctx.layout_editor.state.primary; }

// Turns the selection's box from origin and size into four edges. On false the output arguments
// are left as the caller set them.
bool layout_editor_selection_bounds(const FrameworkContext& ctx, const UiLayout& layout, float& left, float& top,
                                    float& right, float& bottom) {
  LayoutRect box;
  if (!layout_selection_bounds(ctx.layout_editor.state, layout, box)) return false;
  left = box.x;
  top = box.y;
  right = box.x + box.w;
  bottom = box.y + box.h;
  return true;
}

bool layout_editor_dragging(const FrameworkContext& ctx) { return ctx.layout_editor.state.drag_active; }

// Gives the primary object's position during a drag and -1 otherwise; the maximum folds any lower
// value into -1.
int32_t layout_editor_drag_index(const FrameworkContext& ctx) {
  const LayoutEditorState& s = ctx.layout_editor.state;
  return s.drag_active ? std::max(s.primary, -1) : -1;
}

// A drag mode from kHandleLeft to kHandleBottomRight yields the number one below it; any other
// mode yields 0. It does not check whether a drag is active.
int32_t layout_editor_drag_handle(const FrameworkContext& ctx) {
  const int32_t mode = ctx.layout_editor.state.drag_mode;
  return mode >= kHandleLeft && mode <= kHandleBottomRight ? mode - 1 : 0;
}

// ---- the frame ----

void layout_frame_update(FrameworkContext& ctx, float dt) {
  LayoutEditor& e = ctx.layout_editor;
  // The order matters: the layout is chosen first, then history and selection are matched to it,
  // and only then may keys and mouse edit it.
  if (e.follow) choose_current(ctx);
  key_editing_state(ctx);
  // Key queries go through Dear ImGui, so they are made only while one of its frames is open.
  if (debug_ui_in_frame()) keys_and_mouse(ctx);
  // Read again at this point because Ctrl+L may just have switched the editor on or off.
  if (e.active && debug_ui_in_frame())
    layout_editor_panel(ctx, dt);  // counts the status time down
  else
    e.status_time = std::max(e.status_time - dt, 0.0f);
}

void layout_draw_editor_overlay(FrameworkContext& ctx, SDL_Renderer* renderer, int32_t w, int32_t h, float x, float y) {
  LayoutEditor& e = ctx.layout_editor;
  // The check for an empty list also guards the dereference below, since layout_current returns
  // null in that case alone.
  if (!renderer || !e.active || ctx.ui_layouts.empty()) return;
  // The next frame's mouse interaction maps the pointer through this area.
  layout_editor_set_view(ctx, x, y, static_cast<float>(w), static_cast<float>(h));
  // The grid goes first so that objects and handles lie on top of it.
  draw_grid(ctx, renderer, w, h, x, y);
  const UiLayout* l = layout_current(ctx);
  draw_objects(ctx, renderer, *l, LayoutRect{x, y, static_cast<float>(w), static_cast<float>(h)});
}

}  // namespace lumek

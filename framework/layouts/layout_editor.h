// The layout editor's editing of one UiLayout in memory: the selection, the
// undo history, the hit test of objects and their eight handles, and the
// per-frame interaction (click, drag to move or resize with grid and guide
// snapping, arrow-key nudges, delete, copy and paste).
//
// Positions are fractions of the view, the rectangle (window pixels) where
// the render target is shown; only the hit test works in pixels. Objects are
// addressed by their index in the layout's list. Every change the
// interaction makes is recorded as a whole snapshot of the layout; at most
// kLayoutHistoryLimit are kept. Main thread only, no SDL.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "framework/layouts/layouts.h"

namespace lumek {

inline constexpr size_t kLayoutHistoryLimit = 64;
inline constexpr float kLayoutHandleMargin = 4.0f;  // pixels either side of an edge
inline constexpr float kLayoutGuideReach = 0.01f;   // a guide this close catches an edge
inline constexpr float kLayoutMinSize = 0.01f;      // resized objects keep at least this size
inline constexpr float kLayoutPasteOffset = 0.02f;  // a pasted copy sits this far right and down

// What a hit test found and what a drag does.
enum LayoutHandle : int32_t {
  kHandleNone = 0,
  kHandleMove = 1,  // inside
  kHandleLeft = 2,
  kHandleRight = 3,
  kHandleTop = 4,
  kHandleBottom = 5,
  kHandleTopLeft = 6,
  kHandleTopRight = 7,
  kHandleBottomLeft = 8,
  kHandleBottomRight = 9,
};

// One frame's input, built by the caller.
struct LayoutEditorInput {
  float mouse_x = 0.0f, mouse_y = 0.0f;  // window pixels
  bool left_down = false;                // held, and not taken by another layer
  bool ctrl = false, shift = false;
  // Edit keys pressed this frame; `remove` is the Delete key.
  bool undo = false, redo = false, remove = false, copy = false, paste = false;
  float nudge_x = 0.0f, nudge_y = 0.0f;  // arrow-key movement, fractions
  // Ids of pasted objects; without one lumek_fresh_object_id gives them.
  int32_t (*new_id)(const UiLayout& layout, void* user_data) = nullptr;
  void* new_id_data = nullptr;
};

struct LayoutEditResult {
  bool layout_changed = false;
  bool selection_changed = false;  // by a click, delete or paste
};

struct LayoutHandleHit {
  bool hit = false;
  int32_t index = -1;  // -1 for the box around a multiple selection
  int32_t code = kHandleNone;
};

// ---- selection: ascending, no duplicates ----

void layout_selection_set(LayoutEditorState& s, int32_t index);  // negative: empty
void layout_selection_add(LayoutEditorState& s, int32_t index);
void layout_selection_remove(LayoutEditorState& s, int32_t index);
void layout_selection_clear(LayoutEditorState& s);
bool layout_selection_contains(const LayoutEditorState& s, int32_t index);
// An empty selection has primary -1; a primary no longer selected becomes the
// largest selected index.
void layout_selection_fix_primary(LayoutEditorState& s);
// The box around the selected objects that exist; false when none does.
bool layout_selection_bounds(const LayoutEditorState& s, const UiLayout& layout, LayoutRect& out);

// ---- history ----

// Appends a snapshot unless the last one equals the layout; empties redo.
void layout_history_record(LayoutEditorState& s, const UiLayout& layout);
// Never past the first snapshot; true when something was undone.
bool layout_history_undo(LayoutEditorState& s, UiLayout& layout);
bool layout_history_redo(LayoutEditorState& s, UiLayout& layout);

// ---- editing ----

// Whether two layouts differ in any field or object (NaN equals nothing).
bool layout_differs(const UiLayout& a, const UiLayout& b);
// Starts a drag of the selection with a handle code at fractions (fx, fy).
void layout_drag_begin(LayoutEditorState& s, const UiLayout& layout, int32_t code, float fx, float fy);
// Moves the selection by (dx, dy), kept inside the view; true when one moved.
bool layout_editor_nudge(LayoutEditorState& s, UiLayout& layout, float dx, float dy);
void layout_editor_clear_modified(LayoutEditorState& s);
// In window pixels over the view; the selection's box first, then the
// selected objects, then every object from the top of the draw order.
LayoutHandleHit hit_test_handles(const UiLayout& layout, const LayoutRect& view, float mouse_x, float mouse_y,
                                 const std::vector<int32_t>& selection);
// One frame of editing.
LayoutEditResult layout_editor_interact(LayoutEditorState& s, UiLayout& layout, const LayoutEditorInput& input,
                                        const LayoutRect& view);

// ---- the editor window's fields ----

// A resolution field below 1 stores 1.
int32_t layout_resolution_field(int32_t value);
// X and Y stay inside the view for the object's size; Width and Height stay
// within 0.01 .. 1 and then move x (or y) back inside.
void layout_object_set_x(UiLayoutObject& o, float x);
void layout_object_set_y(UiLayoutObject& o, float y);
void layout_object_set_w(UiLayoutObject& o, float w);
void layout_object_set_h(UiLayoutObject& o, float h);

// ---- the overlay's geometry, in window pixels ----

inline constexpr float kLayoutGridMinStep = 0.01f, kLayoutGridMaxStep = 0.5f;

struct LayoutGridLine {
  float x0, y0, x1, y1;
};
struct LayoutGridLabel {
  int32_t x, y;
  float t;  // the fraction it prints
};
struct LayoutGrid {
  std::vector<LayoutGridLine> lines;  // the vertical ones first
  std::vector<LayoutGridLabel> labels;
};
// The grid over a view at (x, y) of w x h pixels: ceil(1 / step) + 1 lines
// each way, labelled on the edges; nothing when w or h is 0 or less.
LayoutGrid layout_grid_geometry(float step, float x, float y, int32_t w, int32_t h);

// The eight handles of a pixel rectangle in drawing order: the corners
// (top-left, top-right, bottom-left, bottom-right), then the top, bottom,
// left and right edges.
inline constexpr int32_t kLayoutHandleCount = 8;
struct LayoutDrawHandle {
  int32_t number;  // the drag handle code minus one
  LayoutRect rect;
};
std::array<LayoutDrawHandle, kLayoutHandleCount> layout_handle_rects(const LayoutRect& r);

}  // namespace lumek

/*
 * Turns one frame of mouse and key input into edits of a UiLayout, with positions and sizes as
 * fractions of the view. layout_editor_interact runs the frame: it drops stale selection indexes,
 * applies undo, redo, remove, copy, paste and nudge, then handles the mouse, where a press picks a
 * target and copies the selected objects, and a drag recomputes them from those copies.
 * LayoutEditorState carries this between calls. Its selection stays sorted without duplicates, and
 * the last history entry is the layout after the latest recorded edit. The rest gives field
 * setters and the geometry for drawing grid and handles.
 */
#include "framework/layouts/layout_editor.h"

#include <algorithm>
#include <cmath>

namespace lumek {
namespace {

float clamp_size(float v) { return v < kLayoutMinSize ? kLayoutMinSize : std::min(v, 1.0f); }
// Keeps the far edge inside too: at size 0.3 a position of 0.9 becomes 0.7. An object as large as
// the view can only sit at 0.
float clamp_pos(float p, float size) { return p < 0.0f ? 0.0f : std::min(p, std::max(1.0f - size, 0.0f)); }

// To the nearest multiple of the grid, halves away from zero.
float to_grid(float v, float grid) { return std::round(v / grid) * grid; }

bool names_object(const UiLayout& layout, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < layout.objects.size();
}

bool moves_left(int32_t c) { return c == kHandleLeft || c == kHandleTopLeft || c == kHandleBottomLeft; }
bool moves_right(int32_t c) { return c == kHandleRight || c == kHandleTopRight || c == kHandleBottomRight; }
bool moves_top(int32_t c) { return c == kHandleTop || c == kHandleTopLeft || c == kHandleTopRight; }
bool moves_bottom(int32_t c) { return c == kHandleBottom || c == kHandleBottomLeft || c == kHandleBottomRight; }

void drop_missing(LayoutEditorState& s, const UiLayout& layout) {
  std::erase_if(s.selection, [&](int32_t i) { return !names_object(layout, i); });
  layout_selection_fix_primary(s);
}

// Undo needs the state before the first edit as its own entry, so this runs before a change is
// made, not after.
void record_if_empty(LayoutEditorState& s, const UiLayout& layout) {
  if (s.history.empty()) layout_history_record(s, layout);
}

bool objects_differ(const UiLayoutObject& a, const UiLayoutObject& b) {
  return a.id != b.id || a.label != b.label || !(a.x == b.x) || !(a.y == b.y) || !(a.w == b.w) || !(a.h == b.h);
}

bool near(float p, float edge) { return edge - kLayoutHandleMargin <= p && p <= edge + kLayoutHandleMargin; }

// Order decides where zones overlap: corners come before edges and edges before the inside, so on
// a tiny rectangle the top left corner wins. The margin reaches outside the rectangle as well, but
// a side edge needs the pointer within its height, and the top or bottom within its width.
int32_t hit_rect(const LayoutRect& r, float mx, float my) {
  const float right = r.x + r.w, bottom = r.y + r.h;
  if (near(mx, r.x) && near(my, r.y)) return kHandleTopLeft;
  if (near(mx, right) && near(my, r.y)) return kHandleTopRight;
  if (near(mx, r.x) && near(my, bottom)) return kHandleBottomLeft;
  if (near(mx, right) && near(my, bottom)) return kHandleBottomRight;
  const bool within_y = r.y <= my && my <= bottom;
  if (near(mx, r.x) && within_y) return kHandleLeft;
  if (near(mx, right) && within_y) return kHandleRight;
  if (mx >= r.x && mx <= right) {
    if (near(my, r.y)) return kHandleTop;
    if (near(my, bottom)) return kHandleBottom;
    if (within_y) return kHandleMove;
  }
  return kHandleNone;
}

LayoutRect object_rect(const UiLayoutObject& o) { return {o.x, o.y, o.w, o.h}; }

// The union of the selected rectangles: spans 0.1 to 0.3 and 0.5 to 0.6 give x 0.1 and w 0.5.
// Stale indexes are skipped, and if none is left out is not written, so the caller sets its own
// default.
bool bounds_of(const std::vector<int32_t>& selection, const UiLayout& layout, LayoutRect& out) {
  bool any = false;
  float left = 0, top = 0, right = 0, bottom = 0;
  for (int32_t i : selection) {
    if (!names_object(layout, i)) continue;
    const UiLayoutObject& o = layout.objects[static_cast<size_t>(i)];
    if (!any) {
      left = o.x, top = o.y, right = o.x + o.w, bottom = o.y + o.h;
      any = true;
      continue;
    }
    left = std::min(left, o.x);
    top = std::min(top, o.y);
    right = std::max(right, o.x + o.w);
    bottom = std::max(bottom, o.y + o.h);
  }
  if (any) out = {left, top, right - left, bottom - top};
  return any;
}

// The edges of one rectangle moved by a handle, snapped and clamped.
LayoutRect resized(LayoutRect r, int32_t code, float dx, float dy, const LayoutEditorState& s) {
  // Moving the left edge changes position and width by opposite amounts, so the right edge stays:
  // x 0.2, w 0.4 and dx 0.1 become 0.3 and 0.3, still ending at 0.6.
  if (moves_left(code)) {
    r.x += dx;
    r.w -= dx;
  } else if (moves_right(code)) {
    r.w += dx;
  }
  if (moves_top(code)) {
    r.y += dy;
    r.h -= dy;
  } else if (moves_bottom(code)) {
    r.h += dy;
  }
  // A grid of 0 means no rounding; it would divide by zero in to_grid.
  if (s.snap && s.grid > 0.0f) {
    r.x = to_grid(r.x, s.grid);
    r.y = to_grid(r.y, s.grid);
    r.w = to_grid(r.w, s.grid);
    r.h = to_grid(r.h, s.grid);
  }
  // Sizes first, since the room left for a position depends on the final size.
  r.w = clamp_size(r.w);
  r.h = clamp_size(r.h);
  r.x = clamp_pos(r.x, r.w);
  r.y = clamp_pos(r.y, r.h);
  return r;
}

// The first guide, in guide order, within reach of one edge of the box.
struct GuideCatch {
  float edge = 0.0f, guide = 0.0f;
  bool found = false;
  // A later guide that lies closer does not replace the first one caught, so the order of the
  // offers matters.
  void offer(float g) {
    if (!found && std::fabs(g - edge) <= kLayoutGuideReach) {
      guide = g;
      found = true;
    }
  }
};

// Lays the box edge with the smaller correction on its guide; only when both
// edges of the axis found one.
float snapped_delta(const GuideCatch& lo, const GuideCatch& hi, float start, float size, float d) {
  // The result counts from where the drag began: a box that started at 0.2 and has its low edge
  // laid on a guide at 0.25 moves 0.05, whatever d was. Equal corrections favour the low edge.
  if (!lo.found || !hi.found) return d;
  return std::fabs(lo.guide - lo.edge) <= std::fabs(hi.guide - hi.edge) ? lo.guide - start : hi.guide - (start + size);
}

// The guides of each axis: the view's edges and middle, then the edges and
// middle of every object that is not dragged, in list order.
void snap_to_guides(const LayoutEditorState& s, const UiLayout& layout, float& dx, float& dy) {
  const LayoutRect& b = s.drag_box;
  GuideCatch left{b.x + dx}, right{b.x + b.w + dx}, top{b.y + dy}, bottom{b.y + b.h + dy};
  const auto offer = [&](float gx, float gy) {
    left.offer(gx);
    right.offer(gx);
    top.offer(gy);
    bottom.offer(gy);
  };
  for (float g : {0.0f, 0.5f, 1.0f}) offer(g, g);
  for (size_t i = 0; i < layout.objects.size(); ++i) {
    if (left.found && right.found && top.found && bottom.found) break;
    // The drag's selection is a copy of the selection: ascending.
    if (std::binary_search(s.drag_selection.begin(), s.drag_selection.end(), static_cast<int32_t>(i))) continue;
    const UiLayoutObject& o = layout.objects[i];
    offer(o.x, o.y);
    offer(o.x + o.w / 2.0f, o.y + o.h / 2.0f);
    offer(o.x + o.w, o.y + o.h);
  }
  dx = snapped_delta(left, right, b.x, b.w, dx);
  dy = snapped_delta(top, bottom, b.y, b.h, dy);
}

void apply_move(LayoutEditorState& s, UiLayout& layout, float dx, float dy) {
  if (s.snap) snap_to_guides(s, layout, dx, dy);
  // Positions come from the copies taken at the start plus the whole offset, not from the last
  // frame, so rounding and clamping do not add up. Entry k of both lists is the same object.
  for (size_t k = 0; k < s.drag_selection.size() && k < s.drag_objects.size(); ++k) {
    const int32_t i = s.drag_selection[k];
    if (!names_object(layout, i)) continue;
    UiLayoutObject& o = layout.objects[static_cast<size_t>(i)];
    float x = s.drag_objects[k].x + dx, y = s.drag_objects[k].y + dy;
    if (s.snap && s.grid > 0.0f) {
      x = to_grid(x, s.grid);
      y = to_grid(y, s.grid);
    }
    o.x = clamp_pos(x, o.w);
    o.y = clamp_pos(y, o.h);
  }
}

void apply_resize(LayoutEditorState& s, UiLayout& layout, float dx, float dy) {
  if (s.drag_selection.size() <= 1) {
    const int32_t i = s.primary;
    if (!names_object(layout, i)) return;
    auto at = std::find(s.drag_selection.begin(), s.drag_selection.end(), i);
    const size_t k = static_cast<size_t>(at - s.drag_selection.begin());
    if (at == s.drag_selection.end() || k >= s.drag_objects.size()) return;
    const LayoutRect r = resized(object_rect(s.drag_objects[k]), s.drag_mode, dx, dy, s);
    UiLayoutObject& o = layout.objects[static_cast<size_t>(i)];
    o.x = r.x;
    o.y = r.y;
    o.w = r.w;
    o.h = r.h;
    return;
  }
  const LayoutRect box = s.drag_box;
  const LayoutRect to = resized(box, s.drag_mode, dx, dy, s);
  // Each object keeps its relative place in the box. If the box widens from 0.4 to 0.6, sx is 1.5:
  // an object 0.2 from the left edge and 0.1 wide ends up 0.3 from it and 0.15 wide. A flat box
  // keeps scale 1 rather than dividing by zero.
  const float sx = box.w > 0.0f ? to.w / box.w : 1.0f;
  const float sy = box.h > 0.0f ? to.h / box.h : 1.0f;
  for (size_t k = 0; k < s.drag_selection.size() && k < s.drag_objects.size(); ++k) {
    const int32_t i = s.drag_selection[k];
    if (!names_object(layout, i)) continue;
    const UiLayoutObject& from = s.drag_objects[k];
    UiLayoutObject& o = layout.objects[static_cast<size_t>(i)];
    // Applied per object, since shrinking the box can take a small member below the minimum while
    // the box is above it.
    o.w = std::max(from.w * sx, kLayoutMinSize);
    o.h = std::max(from.h * sy, kLayoutMinSize);
    o.x = clamp_pos((from.x - box.x) * sx + to.x, o.w);
    o.y = clamp_pos((from.y - box.y) * sy + to.y, o.h);
  }
}

// The arrow-key move of the selection; true when an object moved.
bool nudge_selection(const LayoutEditorState& s, UiLayout& layout, float dx, float dy) {
  bool moved = false;
  for (int32_t i : s.selection) {
    if (!names_object(layout, i)) continue;
    UiLayoutObject& o = layout.objects[static_cast<size_t>(i)];
    const float x = clamp_pos(o.x + dx, o.w), y = clamp_pos(o.y + dy, o.h);
    // Compared after clamping, so an object already against the border does not count as moved,
    // and a nudge that moves none adds no entry for a changed layout.
    if (x != o.x || y != o.y) {
      o.x = x;
      o.y = y;
      moved = true;
    }
  }
  return moved;
}

// The press of the left button: selection by click and the start of a drag.
void press(LayoutEditorState& s, UiLayout& layout, const LayoutEditorInput& in, const LayoutRect& view, float fx,
           float fy, LayoutEditResult& result) {
  const LayoutHandleHit hit = hit_test_handles(layout, view, in.mouse_x, in.mouse_y, s.selection);
  const bool modifier = in.ctrl || in.shift;
  // A click on nothing clears the selection, unless a modifier is held, so a missed toggle does
  // not lose it.
  if (!hit.hit) {
    if (!modifier) {
      layout_selection_clear(s);
      result.selection_changed = true;
    }
    return;
  }
  // -1 is the box round a multiple selection: the whole group is dragged and the selection stays.
  if (hit.index < 0) {
    layout_drag_begin(s, layout, hit.code, fx, fy);
    return;
  }
  // With a modifier the click toggles the object. Without one, an object already selected leaves
  // the selection alone, so a group is not broken up by grabbing a member.
  if (modifier) {
    if (layout_selection_contains(s, hit.index))
      layout_selection_remove(s, hit.index);
    else
      layout_selection_add(s, hit.index);
    result.selection_changed = true;
  } else if (!layout_selection_contains(s, hit.index)) {
    layout_selection_set(s, hit.index);
    result.selection_changed = true;
  }
  // False only when the click has just deselected the object, which must not start a drag.
  if (layout_selection_contains(s, hit.index)) {
    s.primary = hit.index;
    layout_drag_begin(s, layout, hit.code, fx, fy);
  }
}

bool rects_differ(const LayoutRect& a, const LayoutRect& b) {
  return !(a.x == b.x) || !(a.y == b.y) || !(a.w == b.w) || !(a.h == b.h);
}

// Only the dragged objects change, so their rectangles before the update tell
// whether it changed the layout, and give back the layout as it was when the
// drag's first change is recorded.
void drag_update(LayoutEditorState& s, UiLayout& layout, float fx, float fy, LayoutEditResult& result) {
  const float dx = fx - s.drag_start_x, dy = fy - s.drag_start_y;
  std::vector<LayoutRect> was;
  was.reserve(s.drag_selection.size());
  // An empty rectangle stands in for a stale index so that was[k] still matches drag_selection[k].
  for (int32_t i : s.drag_selection)
    was.push_back(names_object(layout, i) ? object_rect(layout.objects[static_cast<size_t>(i)]) : LayoutRect{});
  if (s.drag_mode == kHandleMove)
    apply_move(s, layout, dx, dy);
  else
    apply_resize(s, layout, dx, dy);
  bool changed = false;
  for (size_t k = 0; k < was.size(); ++k) {
    const int32_t i = s.drag_selection[k];
    changed = changed ||
              (names_object(layout, i) && rects_differ(was[k], object_rect(layout.objects[static_cast<size_t>(i)])));
  }
  if (!changed) return;
  // Recorded once per drag; later frames skip it. With the record made on release, a whole drag
  // becomes one undo step, however many frames it took.
  if (!s.drag_changed) {
    UiLayout before = layout;
    for (size_t k = 0; k < was.size(); ++k) {
      const int32_t i = s.drag_selection[k];
      if (!names_object(before, i)) continue;
      UiLayoutObject& o = before.objects[static_cast<size_t>(i)];
      o.x = was[k].x, o.y = was[k].y, o.w = was[k].w, o.h = was[k].h;
    }
    layout_history_record(s, before);
  }
  s.drag_changed = s.modified = result.layout_changed = true;
}

}  // namespace

void layout_selection_set(LayoutEditorState& s, int32_t index) {
  s.selection.clear();
  if (index >= 0) s.selection.push_back(index);
  s.primary = index >= 0 ? index : -1;
}

// Inserting at the lower bound keeps the list sorted and free of duplicates, which the binary
// searches here and in snap_to_guides need. Adding a present index just makes it the primary.
void layout_selection_add(LayoutEditorState& s, int32_t index) {
  if (index < 0) return;
  auto at = std::lower_bound(s.selection.begin(), s.selection.end(), index);
  if (at == s.selection.end() || *at != index) s.selection.insert(at, index);
  s.primary = index;
}

void layout_selection_remove(LayoutEditorState& s, int32_t index) {
  auto at = std::lower_bound(s.selection.begin(), s.selection.end(), index);
  if (at != s.selection.end() && *at == index) s.selection.erase(at);
  layout_selection_fix_primary(s);
}

void layout_selection_clear(LayoutEditorState& s) {
  s.selection.clear();
  s.primary = -1;
}

bool layout_selection_contains(const LayoutEditorState& s, int32_t index) {
  return std::binary_search(s.selection.begin(), s.selection.end(), index);
}

// Keeps the rule that the primary is -1 for an empty selection and otherwise a member; a lost
// primary passes to the highest index.
void layout_selection_fix_primary(LayoutEditorState& s) {
  if (s.selection.empty())
    s.primary = -1;
  else if (!layout_selection_contains(s, s.primary))
    s.primary = s.selection.back();
}

bool layout_selection_bounds(const LayoutEditorState& s, const UiLayout& layout, LayoutRect& out) {
  return bounds_of(s.selection, layout, out);
}

// The newest entry is the current layout, not the one before it, so an equal layout is ignored. A
// new entry ends the redo branch, and beyond the limit the oldest goes.
void layout_history_record(LayoutEditorState& s, const UiLayout& layout) {
  if (!s.history.empty() && !layout_differs(s.history.back(), layout)) return;
  s.history.push_back(layout);
  s.redo.clear();
  if (s.history.size() > kLayoutHistoryLimit) s.history.erase(s.history.begin());
}

bool layout_history_undo(LayoutEditorState& s, UiLayout& layout) {
  // Two entries are the least: with history A, B, undo moves B to redo and A becomes the layout. A
  // alone has nothing before it.
  if (s.history.size() < 2) return false;
  s.redo.push_back(std::move(s.history.back()));
  s.history.pop_back();
  layout = s.history.back();
  drop_missing(s, layout);
  return true;
}

bool layout_history_redo(LayoutEditorState& s, UiLayout& layout) {
  if (s.redo.empty()) return false;
  layout = s.redo.back();
  s.history.push_back(std::move(s.redo.back()));
  s.redo.pop_back();
  drop_missing(s, layout);
  return true;
}

bool layout_differs(const UiLayout& a, const UiLayout& b) {
  if (a.id != b.id || a.label != b.label || a.width != b.width || a.height != b.height ||
      a.form_factor != b.form_factor || a.objects.size() != b.objects.size())
    return true;
  for (size_t i = 0; i < a.objects.size(); ++i)
    if (objects_differ(a.objects[i], b.objects[i])) return true;
  return false;
}

void layout_drag_begin(LayoutEditorState& s, const UiLayout& layout, int32_t code, float fx, float fy) {
  s.drag_active = code != kHandleNone;
  s.drag_changed = false;
  s.drag_mode = code;
  s.drag_start_x = fx;
  s.drag_start_y = fy;
  // Cleared first because the bounds call leaves it alone when nothing valid is selected.
  s.drag_box = {};
  layout_selection_bounds(s, layout, s.drag_box);
  s.drag_selection = s.selection;
  s.drag_objects.clear();
  // A stale index would be left out here but not in drag_selection and so shift the pairs;
  // layout_editor_interact drops stale ones before a press.
  for (int32_t i : s.selection)
    if (names_object(layout, i)) s.drag_objects.push_back(layout.objects[static_cast<size_t>(i)]);
}

bool layout_editor_nudge(LayoutEditorState& s, UiLayout& layout, float dx, float dy) {
  if (dx == 0.0f && dy == 0.0f) return false;
  record_if_empty(s, layout);
  if (s.selection.empty() || !nudge_selection(s, layout, dx, dy)) return false;
  layout_history_record(s, layout);
  s.modified = true;
  return true;
}

void layout_editor_clear_modified(LayoutEditorState& s) { s.modified = false; }

LayoutHandleHit hit_test_handles(const UiLayout& layout, const LayoutRect& view, float mx, float my,
                                 const std::vector<int32_t>& selection) {
  LayoutHandleHit out;
  if (!(view.w > 0.0f) || !(view.h > 0.0f)) return out;
  // With two or more selected the group box is tried first, so its handles win over those of the
  // objects inside.
  if (selection.size() >= 2) {
    LayoutRect box;
    if (bounds_of(selection, layout, box)) {
      // Tests the code as a boolean, so kHandleNone has to stay 0.
      if (int32_t code = hit_rect(layout_rect_to_target(view, box), mx, my)) return {true, -1, code};
    }
  }
  const auto test = [&](int32_t i) {
    const int32_t code =
        hit_rect(layout_rect_to_target(view, object_rect(layout.objects[static_cast<size_t>(i)])), mx, my);
    if (code != kHandleNone) out = {true, i, code};
    return code != kHandleNone;
  };
  // Selected objects go first, so one under another can still be grabbed by its handles.
  for (int32_t i : selection)
    if (names_object(layout, i) && test(i)) return out;
  // Back to front: where objects overlap, the last in the list is hit.
  for (size_t i = layout.objects.size(); i-- > 0;)
    if (test(static_cast<int32_t>(i))) return out;
  return out;
}

LayoutEditResult layout_editor_interact(LayoutEditorState& s, UiLayout& layout, const LayoutEditorInput& in,
                                        const LayoutRect& view) {
  LayoutEditResult result;
  drop_missing(s, layout);
  if (in.undo && layout_history_undo(s, layout)) result.layout_changed = s.modified = true;
  if (in.redo && layout_history_redo(s, layout)) result.layout_changed = s.modified = true;
  if (in.remove && !s.selection.empty()) {
    record_if_empty(s, layout);
    // Highest index first, so an erase does not shift the ones still to come: with 1 and 3
    // selected, erasing 1 first would leave the old 3 at 2.
    for (auto it = s.selection.rbegin(); it != s.selection.rend(); ++it)
      if (names_object(layout, *it)) layout.objects.erase(layout.objects.begin() + *it);
    layout_selection_clear(s);
    layout_history_record(s, layout);
    s.modified = result.layout_changed = result.selection_changed = true;
  }
  if (in.copy && !s.selection.empty()) {
    s.clipboard.clear();
    for (int32_t i : s.selection)
      if (names_object(layout, i)) s.clipboard.push_back(layout.objects[static_cast<size_t>(i)]);
  }
  if (in.paste && !s.clipboard.empty()) {
    record_if_empty(s, layout);
    layout_selection_clear(s);
    for (const UiLayoutObject& c : s.clipboard) {
      UiLayoutObject o = c;
      // The layout already contains the objects pasted before this one, so the id source can see
      // their ids.
      o.id = in.new_id ? in.new_id(layout, in.new_id_data) : lumek_fresh_object_id(layout);
      o.x = clamp_pos(c.x + kLayoutPasteOffset, c.w);
      o.y = clamp_pos(c.y + kLayoutPasteOffset, c.h);
      layout.objects.push_back(std::move(o));
      layout_selection_add(s, static_cast<int32_t>(layout.objects.size() - 1));
    }
    layout_history_record(s, layout);
    s.modified = result.layout_changed = result.selection_changed = true;
  }
  if ((in.nudge_x != 0.0f || in.nudge_y != 0.0f) && !s.selection.empty()) {
    record_if_empty(s, layout);
    if (nudge_selection(s, layout, in.nudge_x, in.nudge_y)) {
      layout_history_record(s, layout);
      s.modified = result.layout_changed = true;
    }
  }
  // Pointer as a fraction of the view, in the same units as the objects; an empty view gives 0
  // instead of a division by zero.
  const float fx = view.w > 0.0f ? (in.mouse_x - view.x) / view.w : 0.0f;
  const float fy = view.h > 0.0f ? (in.mouse_y - view.y) / view.h : 0.0f;
  if (in.left_down) {
    if (!s.button_was_down) press(s, layout, in, view, fx, fy, result);
    if (s.drag_active) drag_update(s, layout, fx, fy, result);
  } else if (s.button_was_down && s.drag_active) {
    // The first change stored the layout before the drag; this stores the one after. A drag that
    // changed nothing adds no entry.
    if (s.drag_changed) layout_history_record(s, layout);
    s.drag_active = s.drag_changed = false;
    s.drag_objects.clear();
    s.drag_selection.clear();
  }
  // Last, because the press and release tests above compare with the previous call.
  s.button_was_down = in.left_down;
  return result;
}

int32_t layout_resolution_field(int32_t value) { return std::max(value, 1); }

void layout_object_set_x(UiLayoutObject& o, float x) { o.x = clamp_pos(x, o.w); }
void layout_object_set_y(UiLayoutObject& o, float y) { o.y = clamp_pos(y, o.h); }

void layout_object_set_w(UiLayoutObject& o, float w) {
  // Size before position: growing w to 0.5 at x 0.8 pulls x back to 0.5.
  o.w = clamp_size(w);
  o.x = clamp_pos(o.x, o.w);
}

void layout_object_set_h(UiLayoutObject& o, float h) {
  o.h = clamp_size(h);
  o.y = clamp_pos(o.y, o.h);
}

LayoutGrid layout_grid_geometry(float step, float x, float y, int32_t w, int32_t h) {
  LayoutGrid g;
  if (w <= 0 || h <= 0) return g;
  const float e = std::clamp(step, kLayoutGridMinStep, kLayoutGridMaxStep);
  // Enough lines to reach 1, plus the one at 0. With e = 0.3 that is 5, at 0, 0.3, 0.6, 0.9 and
  // 1.2, the last cut to 1 by the min below.
  const int32_t n = static_cast<int32_t>(std::ceil(1.0f / e)) + 1;
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const int32_t left = static_cast<int32_t>(x), top = static_cast<int32_t>(y);
  auto inner = [](float t) { return t > 0.0001f && t < 0.9999f; };
  for (int32_t i = 0; i < n; ++i) {
    const float t = std::min(1.0f, static_cast<float>(i) * e);
    const float lx = x + t * fw;
    g.lines.push_back({lx, y, lx, y + fh});
    // At w 400 the middle line gets 200 - 14 = 186, and the last one 386 cut to 372, so labels at
    // the ends stay inside. The max keeps the clamp's bounds in order when w is under 28.
    const int32_t label_x = left + std::clamp(static_cast<int32_t>(t * fw) - 14, 0, std::max(w - 28, 0));
    g.labels.push_back({label_x, top + 2, t});
    if (inner(t)) g.labels.push_back({label_x, top + std::max(h - 18, 0), t});
  }
  for (int32_t j = 0; j < n; ++j) {
    const float t = std::min(1.0f, static_cast<float>(j) * e);
    const float ly = y + t * fh;
    g.lines.push_back({x, ly, x + fw, ly});
    if (!inner(t)) continue;
    const int32_t label_y = top + std::clamp(static_cast<int32_t>(t * fh) - 8, 0, std::max(h - 16, 0));
    g.labels.push_back({left + 2, label_y, t});
    g.labels.push_back({left + std::max(w, 62) - 60, label_y, t});
  }
  return g;
}

// The first number of an entry is the handle code less one. Handles are centred on the corner or
// the middle of the edge, so a corner square reaches 6 to each side, and edge handles shrink when
// the rectangle is shorter than 18.
std::array<LayoutDrawHandle, kLayoutHandleCount> layout_handle_rects(const LayoutRect& r) {
  constexpr float kCorner = 12.0f, kEdge = 6.0f, kEdgeLength = 18.0f;
  const float m = std::min(r.w, kEdgeLength), k = std::min(r.h, kEdgeLength);
  const float c = kCorner / 2, e = kEdge / 2;
  return {{
      {kHandleTopLeft - 1, {r.x - c, r.y - c, kCorner, kCorner}},
      {kHandleTopRight - 1, {r.x + r.w - c, r.y - c, kCorner, kCorner}},
      {kHandleBottomLeft - 1, {r.x - c, r.y + r.h - c, kCorner, kCorner}},
      {kHandleBottomRight - 1, {r.x + r.w - c, r.y + r.h - c, kCorner, kCorner}},
      {kHandleTop - 1, {r.x + r.w / 2 - m / 2, r.y - e, m, kEdge}},
      {kHandleBottom - 1, {r.x + r.w / 2 - m / 2, r.y + r.h - e, m, kEdge}},
      {kHandleLeft - 1, {r.x - e, r.y + r.h / 2 - k / 2, kEdge, k}},
      {kHandleRight - 1, {r.x + r.w - e, r.y + r.h / 2 - k / 2, kEdge, k}},
  }};
}

}  // namespace lumek

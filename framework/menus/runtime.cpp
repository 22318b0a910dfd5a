/*
 * Drives the open menu page for one frame at a time, turning eight button states and the pointer
 * into focus moves, text edits, slider drags and page actions. menu_runtime_frame repeats
 * run_pass: a pass builds the top page, places its items, finds button edges, navigates, repairs
 * the focus and then handles the pointer. An action that ran asks for another pass, so the page is
 * built again from the state it changed. MenuRuntime carries everything between passes and frames,
 * while Pass lives for one. Pointers into `rt.items` last until the next build or clear, which is
 * why items and actions are copied before something runs.
 */
#include "framework/menus/runtime.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace lumek {
namespace {

// Fallback rectangle for an item without a layout object: x, y and width are fractions of the
// view, the height is pixels. At 1920 by 1080 that is x 576, y 324, 768 wide and 60 high.
constexpr float kDefaultX = 0.3f, kDefaultY = 0.3f, kDefaultW = 0.4f, kDefaultH = 60.0f;
constexpr float kMarkerGap = 28.0f;
constexpr float kMarkerEase = 40.0f;  // fraction of the remaining distance per second

bool is_label(const MenuItem& it) { return it.kind == static_cast<uint8_t>(MenuItemKind::label); }
bool has_action(const MenuAction& a) { return a.kind != static_cast<uint8_t>(MenuActionKind::none); }

// Linear search in build order, so of two items sharing an id the first is found.
MenuItem* find_mut(MenuRuntime& rt, uint32_t id) {
  if (id == 0) return nullptr;
  for (MenuItem& it : rt.items)
    if (it.id == id) return &it;
  return nullptr;
}

// Answers `items.size()` when the id is absent, so callers compare before they index.
size_t index_of(const MenuRuntime& rt, uint32_t id) {
  for (size_t i = 0; i < rt.items.size(); ++i)
    if (rt.items[i].id == id) return i;
  return rt.items.size();
}

bool focusable(const MenuRuntime& rt, uint32_t id) {
  const MenuItem* it = menu_find_item(rt, id);
  return it && !is_label(*it);
}

// The flag limits the SDL calls to real changes, so ending an edit never stops text input this
// runtime did not start.
void text_input(MenuRuntime& rt, bool on) {
  if (on == rt.text_input_on) return;
  if (on)
    SDL_StartTextInput();
  else
    SDL_StopTextInput();
  rt.text_input_on = on;
}

// Called when buttons take over. The pointer's resting place becomes the anchor, and hover stays
// off until the pointer leaves it or clicks; otherwise an item under an idle mouse would take the
// focus straight back.
void suspend_hover(MenuRuntime& rt) {
  rt.hover_on = false;
  rt.hover_waiting = true;
  rt.hover_anchor[0] = rt.mouse_pos[0];
  rt.hover_anchor[1] = rt.mouse_pos[1];
}

// Writes a slider's shown value into its text, unless that text is being typed.
void show_slider_value(MenuRuntime& rt, const MenuItem& it, float value) {
  if (!it.text || menu_is_editing_item(rt, it.id)) return;
  char buf[64];
  // A value of 0.5 with scale 100 and offset 0 reads "50" at precision 0. With decimals capped at
  // nine, the largest float needs 50 characters with its sign and point, which fits the buffer.
  const double shown = static_cast<double>(value * it.display_scale + it.display_offset);
  if (it.precision <= 0)
    std::snprintf(buf, sizeof buf, "%.0f", shown);
  else
    std::snprintf(buf, sizeof buf, "%.*f", std::min(it.precision, 9), shown);
  it.text->assign(buf);
}

// Changes the float directly and runs no action; `activate` is run by the press in click and the
// release in drag.
void slider_set_live(MenuRuntime& rt, const MenuItem& it, const LayoutRect& rect, float x) {
  float v = 0.0f;
  if (!it.value || !menu_slider_value_at(it, rect, x, v)) return;
  *it.value = v;
  show_slider_value(rt, it, v);
}

// One pass of the frame; everything a pass needs across its steps.
struct Pass {
  // `mctx` keeps the argument, id and state of the page the pass began with, even after an action
  // has changed the stack.
  MenuRuntime& rt;
  MenuStack& stack;
  IMenuHost& host;
  MenuContext mctx;
  bool next = false;  // ask for another pass
};

// Asks for another pass whatever the action answered, since a callback may have changed data the
// build reads. Page changes are detected by run_pass comparing the stack.
void run(Pass& p, const MenuAction& a) {
  bool changed = false;
  menu_run_action(p.rt, a, p.mctx, changed);
  p.next = true;
}

void run_with(Pass& p, const MenuAction& a, const char* sound) {
  p.host.play_sound(sound);
  run(p, a);
}

// Ends editing; when the commit took and the edited item has an activate,
// runs it. Another pass follows a commit that took.
void end_edit_and_activate(Pass& p) {
  // Read before the edit ends, because menu_end_text_edit clears `edit_item`.
  const uint32_t edited = p.rt.edit_item;
  // A slider text that is no number, or that leaves the value as it was, counts as not taken, so
  // closing it does not run `activate`.
  if (!menu_end_text_edit(p.rt)) return;
  if (const MenuItem* it = menu_find_item(p.rt, edited); it && has_action(it->activate)) {
    const MenuAction a = it->activate;
    run(p, a);
  }
  p.next = true;
}

void update_hover(MenuRuntime& rt, const MenuPointer& ptr) {
  // Hover that is off but not yet waiting takes its anchor here; from then on a move of one pixel
  // on either axis turns it on again.
  if (!rt.hover_on && !rt.hover_waiting) {
    rt.hover_waiting = true;
    rt.hover_anchor[0] = ptr.window_x;
    rt.hover_anchor[1] = ptr.window_y;
  } else if (rt.hover_waiting && (ptr.window_x != rt.hover_anchor[0] || ptr.window_y != rt.hover_anchor[1])) {
    rt.hover_on = true;
    rt.hover_waiting = false;
  }
}

// `it` has to be a copy, as run_pass passes it: an action run for one button may change the items
// before the next button is looked at.
void navigate(Pass& p, const MenuItem& it, const bool (&edge)[8]) {
  MenuRuntime& rt = p.rt;
  if (edge[kNavUp] || edge[kNavDown]) {
    suspend_hover(rt);
    // Up wins when both edges arrive together. A missing neighbour leaves the focus where it is,
    // without a sound.
    const uint32_t to = edge[kNavUp] ? it.nav_up : it.nav_down;
    if (menu_find_item(rt, to)) rt.focus = to;
  }
  for (int dir : {kNavLeft, kNavRight}) {
    if (!edge[dir]) continue;
    suspend_hover(rt);
    const bool left = dir == kNavLeft;
    const MenuAction& a = left ? it.on_left : it.on_right;
    const uint32_t to = left ? it.nav_left : it.nav_right;
    // An action on the side comes before the neighbour there, so a slider or choice changes its
    // value instead of losing the focus.
    if (has_action(a))
      run_with(p, a, left ? kSoundLeft : kSoundRight);
    else if (menu_find_item(rt, to))
      rt.focus = to;
    else
      p.host.play_sound(kSoundCant);
  }
  if (edge[kNavConfirm]) {
    suspend_hover(rt);
    // Opening the text takes the place of `activate`, which end_edit_and_activate runs later if
    // the commit takes.
    if (it.text && it.edit_on_confirm == 1) {
      menu_begin_text_edit(rt, it, false);
      if (!rt.editing) {  // nothing to edit: a plain confirm
        if (has_action(it.activate)) {
          if (it.confirm_sound == 1) p.host.play_sound(kSoundConfirm);
          run(p, it.activate);
        } else {
          p.host.play_sound(kSoundCant);
        }
      }
    } else if (has_action(it.activate)) {
      if (it.confirm_sound == 1) p.host.play_sound(kSoundConfirm);
      run(p, it.activate);
    } else {
      p.host.play_sound(kSoundCant);
    }
  }
  // Confirm wins over back in the same pass. Without an `on_back`, back closes the page only when
  // another lies beneath, so the bottom page stays open.
  if (edge[kNavBack] && !edge[kNavConfirm]) {
    suspend_hover(rt);
    if (has_action(it.on_back)) {
      run(p, it.on_back);
    } else if (p.stack.stack.size() >= 2) {
      MenuAction pop;
      pop.kind = static_cast<uint8_t>(MenuActionKind::pop_page);
      run(p, pop);
    }
  }
  for (int tab : {kNavPrevTab, kNavNextTab}) {
    // Skipped once an earlier button has run an action, because the items may no longer match the
    // page; the edge is not raised again in the next pass.
    if (!edge[tab] || p.next) continue;
    suspend_hover(rt);
    // 1 and 2 are `previous_tab` and `next_tab`. The first item holding the role has its
    // `activate` run without receiving the focus.
    const uint8_t role = tab == kNavPrevTab ? 1 : 2;
    const MenuItem* target = nullptr;
    for (const MenuItem& other : rt.items)
      if (other.role == role) {
        target = &other;
        break;
      }
    if (target && has_action(target->activate)) {
      const MenuAction a = target->activate;
      run_with(p, a, tab == kNavPrevTab ? kSoundLeft : kSoundRight);
    } else {
      p.host.play_sound(kSoundCant);
    }
  }
}

// A click on `it`, focused already, by the item's boxes, then the general rule.
void click(Pass& p, const MenuItem& it, const LayoutRect& rect, float x, float y) {
  MenuRuntime& rt = p.rt;
  const MenuItemKind kind = static_cast<MenuItemKind>(it.kind);
  bool drag = false;
  // A box that handles the click returns at once. An arrow or value area without an action falls
  // through to the general rule below.
  if (kind == MenuItemKind::choice) {
    const MenuChoiceLayout l = menu_choice_layout(it, rect);
    if (menu_rect_contains(x, y, l.left_arrow) && has_action(it.on_left)) return run_with(p, it.on_left, kSoundLeft);
    if (menu_rect_contains(x, y, l.right_arrow) && has_action(it.on_right))
      return run_with(p, it.on_right, kSoundRight);
    if (menu_rect_contains(x, y, l.value_area) && has_action(it.activate))
      return run_with(p, it.activate, kSoundConfirm);
    if (l.has_text_box && menu_rect_contains(x, y, l.text_box)) return menu_begin_text_edit(rt, it, false);
    if (l.has_text2_box && menu_rect_contains(x, y, l.text2_box)) return menu_begin_text_edit(rt, it, true);
  } else if (kind == MenuItemKind::slider) {
    const MenuSliderLayout l = menu_slider_layout(it, rect);
    if (l.has_arrows && menu_rect_contains(x, y, l.left_arrow) && has_action(it.on_left))
      return run_with(p, it.on_left, kSoundLeft);
    if (l.has_arrows && menu_rect_contains(x, y, l.right_arrow) && has_action(it.on_right))
      return run_with(p, it.on_right, kSoundRight);
    if (l.has_value_box && menu_rect_contains(x, y, l.value_box)) return menu_begin_text_edit(rt, it, false);
    // The track can be grabbed 10 pixels above or below its line: with `track_y` at 100 the band
    // runs from 90 to 110. Tracks of 4 pixels or less cannot be dragged.
    const LayoutRect band{l.track_x0, l.track_y - 10.0f, l.track_x1 - l.track_x0, 20.0f};
    if (l.track_x1 - l.track_x0 > 4.0f && menu_rect_contains(x, y, band)) {
      slider_set_live(rt, it, rect, x);
      rt.drag_item = it.id;
      drag = true;
    }
  }
  // A click confirms with the cue whatever `confirm_sound` says.
  if (it.text && it.edit_on_confirm == 1 && !drag) {
    menu_begin_text_edit(rt, it, false);
    if (has_action(it.activate)) run_with(p, it.activate, kSoundConfirm);
  } else if (drag) {
    // This is the press: `activate` runs while `pointer_value_set` is still false. The later
    // release runs it again with the pointer's value set.
    if (has_action(it.activate)) run_with(p, it.activate, kSoundConfirm);
  } else {
    // An edit open elsewhere is committed first, so the clicked item's action already sees the
    // typed value.
    if (rt.editing) end_edit_and_activate(p);
    if (has_action(it.activate))
      run_with(p, it.activate, kSoundConfirm);
    else
      p.host.play_sound(kSoundCant);
  }
}

// The release (or a dead pointer) ends a drag: a slider with an activate
// hears the pointer's value once.
void drag(Pass& p, const MenuPointer& ptr, bool held) {
  MenuRuntime& rt = p.rt;
  if (rt.drag_item == 0) return;
  // Looked up again by id in each pass, because the page may have been rebuilt since the press. If
  // the item is gone or is no longer a slider, the release just clears the drag.
  const size_t i = index_of(rt, rt.drag_item);
  const MenuItem* it = i < rt.items.size() ? &rt.items[i] : nullptr;
  const bool slider = it && it->kind == static_cast<uint8_t>(MenuItemKind::slider);
  if (held) {
    if (slider) slider_set_live(rt, *it, rt.rects[i], ptr.x);
    return;
  }
  float v = 0.0f;
  if (slider && has_action(it->activate) && menu_slider_value_at(*it, rt.rects[i], ptr.x, v)) {
    const MenuAction a = it->activate;
    // Valid only while the callback runs, so these are set right before it and cleared right
    // after.
    rt.pointer_value = v;
    rt.pointer_value_set = true;
    rt.pointer_commit = true;
    run(p, a);
    rt.pointer_value_set = false;
    rt.pointer_commit = false;
  }
  rt.drag_item = 0;
}

void pointer_steps(Pass& p, const MenuPointer& ptr, bool held, bool clicked) {
  MenuRuntime& rt = p.rt;
  if (ptr.live) {
    uint32_t hit = 0;
    size_t hit_index = 0;
    // The first item in build order that holds the point wins, so where rectangles overlap the
    // earlier item gets the hover and the click. Labels let the pointer through.
    for (size_t i = 0; i < rt.items.size(); ++i) {
      if (is_label(rt.items[i]) || !menu_rect_contains(ptr.x, ptr.y, rt.rects[i])) continue;
      hit = rt.items[i].id;
      hit_index = i;
      break;
    }
    // Hover moves the focus only with the button up, so dragging a slider across other items does
    // not select them.
    if (hit != 0 && hit != rt.focus && rt.hover_on && !held) rt.focus = hit;
    if (hit != 0 && clicked) {
      rt.focus = hit;
      // Copies: the click's actions may change the page under these.
      const MenuItem it = rt.items[hit_index];
      const LayoutRect rect = rt.rects[hit_index];
      click(p, it, rect, ptr.x, ptr.y);
    }
  }
  // Runs for a dead pointer too, with `held` false, so a drag cannot outlive the pointer.
  drag(p, ptr, ptr.live && held);
}

void place_markers(MenuRuntime& rt, float dt) {
  if (!rt.focus_rect_valid) {
    rt.marker_placed = false;
    return;
  }
  const LayoutRect& r = rt.focus_rect;
  // The markers sit outside the focused rectangle at half its height: x 100, y 50, 200 wide and 60
  // high puts them at (72, 80) and (328, 80).
  rt.marker_target[0][0] = r.x - kMarkerGap;
  rt.marker_target[0][1] = r.y + r.h * 0.5f;
  rt.marker_target[1][0] = r.x + r.w + kMarkerGap;
  rt.marker_target[1][1] = r.y + r.h * 0.5f;
  // The first placement jumps to the target; later ones glide there.
  if (!rt.marker_placed) {
    std::copy(&rt.marker_target[0][0], &rt.marker_target[0][0] + 4, &rt.marker_pos[0][0]);
    rt.marker_placed = true;
  } else {
    // A frame of 0.01 s covers 0.4 of the remaining distance, and from 0.025 s on the markers
    // arrive at once. The clamp stops a long frame from overshooting.
    const float f = std::min(1.0f, std::max(0.0f, kMarkerEase * dt));
    for (int m = 0; m < 2; ++m)
      for (int k = 0; k < 2; ++k) rt.marker_pos[m][k] += (rt.marker_target[m][k] - rt.marker_pos[m][k]) * f;
  }
  rt.marker_time += dt;
}

// What an empty stack and a reset both forget: editing, every page's focus,
// the build; the pointer may hover again at once.
void forget_pages(MenuRuntime& rt) {
  menu_end_text_edit(rt);
  rt.remembered_focus.clear();
  rt.items.clear();
  rt.rects.clear();
  rt.layout_id = 0;
  rt.focus = 0;
  rt.edit_target = nullptr;
  // Set after the edit has ended, since menu_end_text_edit suspends hover.
  rt.hover_on = true;
  rt.hover_waiting = false;
}

void forget_page(MenuRuntime& rt) {
  rt.page_id = 0;
  forget_pages(rt);
  // Makes the markers of the next opened page appear in place instead of gliding over from the old
  // one.
  rt.marker_placed = false;
  rt.focus_rect_valid = false;
  rt.focus_accent_valid = false;
}

// One pass; false when the frame stops here.
bool run_pass(MenuRuntime& rt, MenuStack& stack, IMenuHost& host, float dt, int32_t width, int32_t height, bool first,
              bool& next) {
  next = false;
  if (stack.stack.empty()) return false;
  MenuStackEntry& top = stack.stack.back();
  if (!top.page) {
    rt.page_id = 0;
    return false;
  }
  rt.page_id = top.page->id;
  if (!top.page->build) return false;
  Pass p{rt, stack, host, MenuContext{host.context(), &stack, width, height, top.argument, top.page->id, top.state}};
  const MenuPage& page = *top.page;
  // Taken before the build and the actions. Page and state are kept beside the depth because a pop
  // followed by a push leaves the depth the same.
  const size_t depth = stack.stack.size();
  const void* state = top.state;
  menu_apply_build(rt, stack, page, p.mctx);

  // Buttons and pointer.
  bool saved_prev[8];
  // The previous states are saved, then overwritten with the current ones, so a press acts in one
  // pass: confirm going down is an edge in the first pass and merely held in the second.
  std::copy(rt.prev_buttons, rt.prev_buttons + 8, saved_prev);
  std::copy(rt.buttons, rt.buttons + 8, rt.prev_buttons);
  const MenuPointer ptr = host.pointer(width, height);
  rt.mouse_pos[0] = ptr.window_x;
  rt.mouse_pos[1] = ptr.window_y;
  bool held = false, clicked = false;
  if (ptr.live) {
    held = ptr.left_held;
    // `left_was_down` is updated in the same pass, so a further pass of this frame sees the button
    // as held and does not click twice.
    clicked = held && !rt.left_was_down;
    rt.left_was_down = held;
    update_hover(rt, ptr);
    if (clicked) rt.hover_on = true;
  } else {
    rt.left_was_down = false;
  }

  // Placement.
  const UiLayout* layout = host.pick_layout(rt.layout_id, width, height);
  for (size_t i = 0; i < rt.items.size(); ++i) {
    rt.rects[i] = menu_place_item(layout, rt.items[i], width, height);
    // This is the item focused before this pass's input. A plain focus move that asks for no
    // further pass reaches the markers in the next frame.
    if (rt.items[i].id == rt.focus) {
      rt.focus_rect = rt.rects[i];
      rt.focus_accent = rt.items[i].accent_colour;
      rt.focus_rect_valid = rt.focus_accent_valid = true;
    }
  }

  // Edges. The held-direction timers step once a frame, in its first pass:
  // stepping them in every pass would let a repeat that asks for another
  // pass raise a repeat in that pass too, without end.
  bool edge[8];
  for (int k = 0; k < 8; ++k) edge[k] = rt.buttons[k] && !saved_prev[k];
  if (first) {
    // menu_repeat_step answers false on the press itself, which the comparison above has already
    // raised, so a press moves once and repeats add to it.
    for (int dir : {kNavLeft, kNavRight, kNavUp, kNavDown})
      if (menu_repeat_step(rt.buttons[dir], rt.repeat[dir], dt)) edge[dir] = true;
  }

  const MenuItem* focused = menu_find_item(rt, rt.focus);
  bool pressed = std::any_of(edge, edge + 8, [](bool b) { return b; });
  if (focused && rt.editing && rt.edit_item == focused->id) {
    // Directions do nothing while the focused item is edited. Confirm and back both end the edit
    // and are then used up, so back does not also close the page. Tab edges remain.
    edge[kNavUp] = edge[kNavDown] = edge[kNavLeft] = edge[kNavRight] = false;
    if (edge[kNavConfirm] || edge[kNavBack]) {
      end_edit_and_activate(p);
      edge[kNavConfirm] = edge[kNavBack] = false;
    }
    pressed = std::any_of(edge, edge + 8, [](bool b) { return b; });
  }
  if (pressed && focused) {
    const MenuItem it = *focused;  // the actions may change the items
    navigate(p, it, edge);
  }

  // An action opened or closed a page: the focus and the pointer belong to
  // the page now on top, which the next pass builds. Repairing the focus
  // here would remember an item of the page below that was never chosen.
  if (stack.stack.size() != depth || stack.stack.back().state != state || stack.stack.back().page != &page) {
    // An emptied stack already differs in depth, so the test never calls `back()` on it.
    next = true;
    return true;
  }

  // Focus repair.
  if (!menu_find_item(rt, rt.focus)) rt.focus = menu_first_focusable(rt);
  // An edit lives only while its item has the focus; moving away commits it and may run its
  // `activate`.
  if (rt.editing && (rt.focus == 0 || rt.edit_item != rt.focus)) end_edit_and_activate(p);
  // Checked again because that `activate` may have changed the focus or the items. On a page of
  // labels alone the first repair gives 0, and this settles on the first label.
  if (!menu_find_item(rt, rt.focus)) rt.focus = rt.items.empty() ? 0 : rt.items.front().id;

  pointer_steps(p, ptr, held, clicked);

  // Opening or closing a page sets the focus to 0, so a click that did so records nothing under
  // the old page's id.
  if (rt.page_id != 0 && menu_find_item(rt, rt.focus)) rt.remembered_focus[rt.page_id] = rt.focus;
  next = p.next;
  return true;
}

}  // namespace

// Shares the search with find_mut; the cast is harmless because the result is const again and the
// search writes nothing.
const MenuItem* menu_find_item(const MenuRuntime& rt, uint32_t id) {
  return find_mut(const_cast<MenuRuntime&>(rt), id);
}

const MenuItem* menu_find_item_by_slot(const MenuRuntime& rt, int32_t slot) {
  // 0 is the slot of an item that was given none, so it matches nothing.
  if (slot == 0) return nullptr;
  for (const MenuItem& it : rt.items)
    if (it.layout_slot == slot) return &it;
  return nullptr;
}

const LayoutRect* menu_item_rect(const MenuRuntime& rt, uint32_t id) {
  const size_t i = id == 0 ? rt.items.size() : index_of(rt, id);
  return i < rt.items.size() && i < rt.rects.size() ? &rt.rects[i] : nullptr;
}

uint32_t menu_valid_item(const MenuRuntime& rt, uint32_t id) { return menu_find_item(rt, id) ? id : 0; }

uint32_t menu_first_focusable(const MenuRuntime& rt) {
  for (const MenuItem& it : rt.items)
    if (!is_label(it)) return it.id;
  return 0;
}

bool menu_is_back_slot(int32_t slot) { return slot == kBackSlot; }

// Layout rectangles are fractions of the view: {0.5, 0.25, 0.1, 0.05} at 1280 by 720 becomes {640,
// 180, 128, 36}.
LayoutRect menu_scale_rect(const LayoutRect& f, int32_t width, int32_t height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  return {f.x * w, f.y * h, f.w * w, f.h * h};
}

// Items whose slot has no object all land on the same fallback rectangle, where the pointer
// reaches only the first that is not a label.
LayoutRect menu_place_item(const UiLayout* layout, const MenuItem& item, int32_t width, int32_t height) {
  if (layout)
    if (const UiLayoutObject* o = layout_find_object(*layout, item.layout_slot))
      return menu_scale_rect({o->x, o->y, o->w, o->h}, width, height);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  return {kDefaultX * w, kDefaultY * h, kDefaultW * w, kDefaultH};
}

bool menu_repeat_step(bool down, RepeatTimer& t, float dt) {
  if (!down) {
    menu_repeat_reset(t);
    return false;
  }
  // The first call with the button down only starts the timer.
  if (!t.held) {
    t.held = true;
    t.repeating = false;
    t.elapsed = 0.0f;
    return false;
  }
  t.elapsed += dt;
  if (t.elapsed < (t.repeating ? kNextRepeat : kFirstRepeat)) return false;
  t.repeating = true;
  // Restarts from zero instead of carrying the excess, so a long frame yields one repeat and never
  // a burst.
  t.elapsed = 0.0f;
  return true;
}

void menu_repeat_reset(RepeatTimer& t) { t = RepeatTimer{}; }

void menu_apply_build(MenuRuntime& rt, MenuStack&, const MenuPage& page, MenuContext& mctx) {
  // The page's item array needs to last only until it is copied here; the texts and targets its
  // items point to must live on.
  MenuBuild b;
  page.build(b, mctx);
  rt.layout_id = b.layout_id != 0 ? b.layout_id : page.layout;
  rt.width = mctx.view_width;
  rt.height = mctx.view_height;
  if (b.items && b.item_count)
    rt.items.assign(b.items, b.items + b.item_count);
  else
    rt.items.clear();
  // Sized together with the items, so one index serves both lists even before placement.
  rt.rects.assign(rt.items.size(), LayoutRect{});

  // Focus 0 is what opening or closing a page leaves behind, and only then is the remembered item
  // restored. A remembered back button is passed over, so returning to a page starts on its
  // default.
  if (auto it = rt.remembered_focus.find(mctx.page_id); it != rt.remembered_focus.end() && rt.focus == 0) {
    const MenuItem* remembered = menu_find_item(rt, it->second);
    if (!(remembered && menu_is_back_slot(remembered->layout_slot))) rt.focus = it->second;
  }
  if (rt.focus == 0) rt.focus = b.default_focus != 0 ? b.default_focus : menu_first_focusable(rt);
  // Covers a focused or remembered id that this build no longer has. A `default_focus` that is
  // missing too is left for run_pass to repair.
  if (!menu_find_item(rt, rt.focus)) rt.focus = b.default_focus != 0 ? b.default_focus : menu_first_focusable(rt);
  if (const MenuItem* f = menu_find_item(rt, rt.focus); f && is_label(*f))
    rt.focus = focusable(rt, b.default_focus) ? b.default_focus : menu_first_focusable(rt);

  // Run last, so a `focus_item` here overrides the choices above. They run in each pass, and
  // run_pass notices a page they open or close, having noted the stack before the build.
  for (size_t i = 0; b.actions && i < b.action_count; ++i) {
    bool changed = false;
    menu_run_action(rt, b.actions[i], mctx, changed);
  }
}

// `changed` is set when a page opens or closes and is never cleared here, so callers start it at
// false.
bool menu_run_action(MenuRuntime& rt, const MenuAction& a, MenuContext& mctx, bool& changed) {
  MenuStack* stack = mctx.stack;
  switch (static_cast<MenuActionKind>(a.kind)) {
    case MenuActionKind::push_page: {
      if (!stack) return false;
      // The new page inherits the argument of the page it opens over, or 0 on an empty stack.
      const int32_t arg = stack->stack.empty() ? 0 : stack->stack.back().argument;
      if (!menu_stack_push_arg(*stack, static_cast<uint32_t>(a.id), arg)) return false;
      changed = true;
      // Lets the next build pick the remembered or default item; the old id would belong to
      // another page.
      rt.focus = 0;
      return true;
    }
    case MenuActionKind::pop_page:
      // The bottom page cannot be closed by an action.
      if (!stack || stack->stack.size() < 2) return false;
      menu_stack_pop(*stack);
      changed = true;
      rt.focus = 0;
      if (rt.editing) menu_end_text_edit(rt);
      return true;
    case MenuActionKind::focus_item:
      if (!menu_find_item(rt, static_cast<uint32_t>(a.id))) return false;
      rt.focus = static_cast<uint32_t>(a.id);
      return true;
    case MenuActionKind::toggle_bool:
      if (a.target) *static_cast<bool*>(a.target) = !*static_cast<bool*>(a.target);
      return true;
    case MenuActionKind::set_float:
      if (a.target) *static_cast<float*>(a.target) = a.value;
      return true;
    case MenuActionKind::add_float:
      if (a.target) *static_cast<float*>(a.target) += a.value;
      return true;
    case MenuActionKind::invoke_callback:
      // A plain callback receives this MenuContext as its `arg`. The answer is true even when
      // there is no table to call into.
      if (stack && stack->callbacks)
        lumek_invoke_callback(*stack->callbacks, &mctx, static_cast<uint32_t>(a.id), a.arg);
      return true;
    default:
      return false;
  }
}

void menu_reset_runtime(MenuRuntime& rt) {
  forget_pages(rt);
  std::fill(rt.buttons, rt.buttons + 8, false);
  // With the previous states cleared too, a button the host still reports down counts as a new
  // press.
  std::fill(rt.prev_buttons, rt.prev_buttons + 8, false);
  text_input(rt, false);
  rt.hover_anchor[0] = rt.hover_anchor[1] = 0;
}

void menu_drop_build(MenuRuntime& rt) {
  // Ends the edit while the items still exist, because menu_commit_text needs the slider's item to
  // store a typed number.
  menu_end_text_edit(rt);
  rt.items.clear();
  rt.rects.clear();
  // The remembered focus is kept, so the next build can restore the item by its id.
  rt.focus = 0;
  rt.drag_item = 0;
  rt.focus_rect_valid = false;
  rt.focus_accent_valid = false;
}

void menu_begin_text_edit(MenuRuntime& rt, const MenuItem& item, bool second) {
  std::string* target = item.text;
  int32_t max = item.text_max;
  // Asking for the second text of an item without one edits the first.
  if (second && item.text2) {
    target = item.text2;
    max = item.text2_max;
  }
  // A refusal leaves the editing state untouched, which is how navigate can tell that no edit
  // began.
  if (!target || max <= 0) return;
  rt.editing = true;
  rt.edit_item = item.id;
  rt.edit_target = target;
  rt.edit_max = max;
  rt.edit_second = second;
  rt.caret_time = 0.0f;
  text_input(rt, true);
}

bool menu_commit_text(MenuRuntime& rt) {
  if (!rt.editing || !rt.edit_target) return false;
  const MenuItem* it = menu_find_item(rt, rt.edit_item);
  // Typing already went straight into the target string, so only a slider has something left to
  // store.
  if (!it || it->kind != static_cast<uint8_t>(MenuItemKind::slider) || !it->value) return true;
  const std::string& text = *rt.edit_target;
  char* end = nullptr;
  float v = std::strtof(text.c_str(), &end);
  // No leading number was found; "unlimited" in any letter case then stands for 0. Trailing text
  // after a number is ignored, so "12ab" reads as 12.
  if (end == text.c_str()) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower != "unlimited") return false;
    v = 0.0f;
  }
  // "nan", "inf" and numbers past the float range read as such: never stored.
  if (!std::isfinite(v)) return false;
  // Needs `min` <= `max`. In a range of 0 to 1, "5" becomes 1, and if the slider already stood at
  // 1 the commit reports no change.
  v = std::clamp(v, it->min, it->max);
  if (v == *it->value) return false;
  *it->value = v;
  return true;
}

bool menu_end_text_edit(MenuRuntime& rt) {
  if (!rt.editing) return false;
  // Comes before the fields are cleared, because the commit reads the edited id and target.
  const bool took = menu_commit_text(rt);
  rt.editing = false;
  rt.edit_item = 0;
  rt.edit_target = nullptr;
  rt.edit_max = 0;
  rt.edit_second = false;
  text_input(rt, false);
  suspend_hover(rt);
  return took;
}

bool menu_is_editing_item(const MenuRuntime& rt, uint32_t id) { return rt.editing && rt.edit_item == id; }

uint32_t menu_editing_item(const MenuRuntime& rt) { return rt.editing ? rt.edit_item : 0; }

// Moves an open edit to another string, keeping the item and caret time. With a null target,
// typing and backspace do nothing and the commit fails.
void menu_retarget_text_edit(MenuRuntime& rt, std::string* target, int32_t max) {
  if (!rt.editing) return;
  rt.edit_target = target;
  rt.edit_max = max;
}

namespace {

// Length of the well-formed UTF-8 sequence at s (n bytes left), 0 when malformed.
size_t utf8_sequence(const unsigned char* s, size_t n) {
  const unsigned char c = s[0];
  size_t len = 0;
  uint32_t cp = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (n < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 41 = 233, which is
    // U+00E9.
    cp = cp << 6 | (s[i] & 0x3F);
  }
  // Smallest code point per length, which rejects overlong forms: C0 80 decodes to 0, below the
  // 0x80 a two-byte sequence must reach. Surrogates and values past 0x10FFFF fail as well.
  static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

void menu_edit_append(MenuRuntime& rt, const char* text) {
  if (!rt.editing || !rt.edit_target || !text) return;
  std::string& t = *rt.edit_target;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t n = std::char_traits<char>::length(text);
  while (n > 0) {
    const size_t len = utf8_sequence(s, n);
    // A malformed byte is skipped alone, so the valid text after it still gets in.
    const size_t step = len ? len : 1;
    // The limit counts bytes and a sequence goes in whole or not at all. With one byte left, a
    // two-byte character is dropped while a later ASCII one still fits.
    if (len && (rt.edit_max <= 0 || t.size() + len <= static_cast<size_t>(rt.edit_max)))
      t.append(reinterpret_cast<const char*>(s), len);
    s += step;
    n -= step;
  }
}

void menu_edit_backspace(MenuRuntime& rt, bool ctrl) {
  if (!rt.editing || !rt.edit_target) return;
  std::string& t = *rt.edit_target;
  if (ctrl) {
    t.clear();
    return;
  }
  if (t.empty()) return;
  // Back over continuation bytes to the code point's first byte; at most
  // three, so a text holding stray continuation bytes loses them one by one.
  size_t cut = t.size() - 1;
  // For the bytes 61 C3 A9, `cut` moves from 2 to 1 and both bytes of the last character go.
  for (int k = 0; k < 3 && cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80; ++k) --cut;
  // When the tail is not exactly one well-formed sequence, only the last byte is removed.
  if (utf8_sequence(reinterpret_cast<const unsigned char*>(t.data()) + cut, t.size() - cut) != t.size() - cut)
    cut = t.size() - 1;
  t.erase(cut);
}

bool menu_slider_value_at(const MenuItem& item, const LayoutRect& rect, float x, float& value) {
  const MenuSliderLayout l = menu_slider_layout(item, rect);
  const float span = l.track_x1 - l.track_x0;
  // Written negated so a NaN span is refused too.
  if (!(span > 1.0f)) return false;
  // On a track from 100 to 300, x 150 gives 0.25, which is 2 in a range of 0 to 8. Positions past
  // the ends give `min` or `max`.
  const float t = std::clamp((x - l.track_x0) / span, 0.0f, 1.0f);
  value = item.min + (item.max - item.min) * t;
  return true;
}

void menu_runtime_frame(MenuRuntime& rt, MenuStack& stack, IMenuHost& host, float dt, int32_t width, int32_t height) {
  rt.shown = false;
  if (stack.stack.empty()) {
    // Emptied since the last frame: let go of the page, above all of a text
    // edited in a page state that is gone now.
    if (rt.page_id != 0 || rt.editing || !rt.items.empty()) forget_page(rt);
    return;
  }
  rt.shown = true;
  rt.caret_time = rt.editing ? rt.caret_time + dt : 0.0f;
  // Cleared each frame, so the markers vanish when no pass finds the focused item.
  rt.focus_rect_valid = false;
  rt.focus_accent_valid = false;
  // Compared after all passes, so several focus changes within one frame make a single sound.
  const uint32_t entry_focus = rt.focus;
  bool next = true;
  // The bound ends the frame even if each pass keeps asking for another.
  for (int pass = 0; next && pass < kMaxPasses; ++pass) {
    if (!run_pass(rt, stack, host, dt, width, height, pass == 0, next)) break;
  }
  // Once per frame and after the passes, so the easing uses `dt` once and heads for the last
  // rectangle recorded.
  place_markers(rt, dt);
  if (rt.focus != entry_focus && rt.focus != 0) host.play_sound(kSoundCursorMove);
  // An action in the passes may have closed the last page, and its build must not stay until the
  // next frame.
  if (stack.stack.empty()) forget_page(rt);
}

}  // namespace lumek

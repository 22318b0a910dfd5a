// What the framework's page builders share: item and action makers, the
// paging rule of list pages, their colours, and a string pool whose texts
// keep their addresses while the items of a build point at them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "framework/menus/menu_stack.h"

namespace lumek {

class MenuStringPool {
 public:
  void clear() { texts_.clear(); }
  // The copy's text, valid until the next clear.
  const char* add(std::string text) {
    texts_.push_back(std::move(text));
    return texts_.back().c_str();
  }

 private:
  std::deque<std::string> texts_;  // a deque never moves what it holds when it grows
};

// Page callbacks receive the build context of the page they were invoked from.
inline MenuContext& page_context(void* arg) { return *static_cast<MenuContext*>(arg); }
template <class T>
T& page_state(void* arg) {
  return *static_cast<T*>(page_context(arg).state);
}

inline MenuAction invoke(uint32_t id, int32_t arg = 0) {
  MenuAction c;
  c.kind = static_cast<uint8_t>(MenuActionKind::invoke_callback);
  c.id = static_cast<int32_t>(id);
  c.arg = static_cast<uint32_t>(arg);
  return c;
}

inline MenuAction push_page(uint32_t page) {
  MenuAction c;
  c.kind = static_cast<uint8_t>(MenuActionKind::push_page);
  c.id = static_cast<int32_t>(page);
  return c;
}

inline MenuAction pop_page() {
  MenuAction c;
  c.kind = static_cast<uint8_t>(MenuActionKind::pop_page);
  return c;
}

inline MenuItem make_item(uint32_t id, MenuItemKind kind, int32_t slot, const char* label) {
  MenuItem it;
  it.id = id;
  it.kind = static_cast<uint8_t>(kind);
  it.layout_slot = slot;
  it.label = label;
  return it;
}

inline MenuItem back_button(uint32_t id) {
  MenuItem it = make_item(id, MenuItemKind::button, 430, "Back");
  it.activate = pop_page();
  return it;
}

inline void finish_build(MenuBuild& out, const std::vector<MenuItem>& items, uint32_t focus) {
  out = MenuBuild{};
  out.layout_id = 4;
  out.items = items.data();
  out.item_count = items.size();
  out.default_focus = focus;
}

inline void set_colours(MenuItem& it, MenuRgba box, MenuRgba ink, MenuRgba accent) {
  it.box_colour = box;
  it.ink_colour = ink;
  it.accent_colour = accent;
}
// A refused entry: red, without its command.
inline void error_colours(MenuItem& it) {
  set_colours(it, {82, 26, 28, 255}, {230, 200, 205, 255}, {235, 92, 92, 255});
}
// An entry that does nothing now: grey.
inline void locked_colours(MenuItem& it) {
  set_colours(it, {30, 30, 36, 255}, {150, 150, 165, 255}, {120, 120, 135, 255});
}

inline std::string page_text(int32_t index, int32_t count) {
  return "Page " + std::to_string(index + 1) + " / " + std::to_string(count);
}
// Pages of `per` rows over n: the count, at least 1, and the index clamped into it.
inline int32_t page_count_of(size_t n, int32_t per) {
  return std::max<int32_t>(1, static_cast<int32_t>((n + static_cast<size_t>(per) - 1) / static_cast<size_t>(per)));
}
inline int32_t clamp_page(int32_t index, int32_t count) { return count < 2 ? 0 : std::clamp(index, 0, count - 1); }

// The previous and next items of a paged list: "<" and ">" buttons turning
// pages through the page's callback when a page lies that way, else empty
// labels; the shortcut buttons reach them either way.
inline MenuItem page_arrow(uint32_t id, bool previous, bool usable, uint32_t step_callback) {
  MenuItem it = make_item(id, usable ? MenuItemKind::button : MenuItemKind::label, previous ? 404 : 405,
                          usable ? (previous ? "<" : ">") : "");
  it.role = static_cast<uint8_t>(previous ? MenuItemRole::previous_tab : MenuItemRole::next_tab);
  if (usable) it.activate = invoke(step_callback, previous ? -1 : 1);
  return it;
}

// Links the filled rows top to bottom (the last one to Back); an empty list
// leaves Back standing for them. `above` is what the first row's up reaches.
inline void chain_rows(std::vector<MenuItem>& items, const std::vector<size_t>& rows, uint32_t above, size_t back) {
  for (size_t k = 0; k < rows.size(); ++k) {
    MenuItem& r = items[rows[k]];
    r.nav_up = k == 0 ? above : items[rows[k - 1]].id;
    r.nav_down = k + 1 < rows.size() ? items[rows[k + 1]].id : items[back].id;
  }
  items[back].nav_up = rows.empty() ? above : items[rows.back()].id;
}

// The end of a paged list's build: Back (`back_id`) after the rows, the rows
// chained from `above` down to it, and the two page arrows (items `prev`
// and `next`), each present one reaching the other and down to the first
// row, which takes the focus.
inline void finish_paged_list(MenuBuild& out, std::vector<MenuItem>& items, const std::vector<size_t>& rows,
                              size_t prev, size_t next, bool has_prev, bool has_next, uint32_t above,
                              uint32_t back_id) {
  const size_t back = items.size();
  items.push_back(back_button(back_id));
  chain_rows(items, rows, above, back);
  const uint32_t first = rows.empty() ? back_id : items[rows.front()].id;
  if (has_prev) {
    items[prev].nav_right = has_next ? items[next].id : 0;
    items[prev].nav_down = first;
  }
  if (has_next) {
    items[next].nav_left = has_prev ? items[prev].id : 0;
    items[next].nav_down = first;
  }
  finish_build(out, items, first);
}

}  // namespace lumek

namespace lumek {

inline void register_page(MenuStack& stack, uint32_t id, void (*build)(MenuBuild&, MenuContext&),
                          uint32_t state_size = 0, uint32_t state_align = 0, void (*init)(void*) = nullptr,
                          void (*destroy)(void*) = nullptr) {
  MenuPage p;
  p.id = id;
  p.layout = 4;
  p.state_size = state_size;
  p.state_align = state_align;
  p.init = init;
  p.destroy = destroy;
  p.build = build;
  menu_register_page(stack, p);
}

// A page state record made in place by the stack's init and ended by its destroy.
template <class T>
void state_init(void* state) {
  new (state) T();
}
template <class T>
void state_free(void* state) {
  static_cast<T*>(state)->~T();
}
template <class T>
void register_state_page(MenuStack& stack, uint32_t id, void (*build)(MenuBuild&, MenuContext&)) {
  register_page(stack, id, build, sizeof(T), alignof(T), state_init<T>, state_free<T>);
}

}  // namespace lumek

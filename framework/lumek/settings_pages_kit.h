// What the settings, profile and binds list pages share: the paged list
// frame (title, subtitle, header control, page label, "<" and ">", four
// row slots, Back), its links and page rules, and the search match.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/lumek/menu_page_kit.h"
#include "framework/lumek/settings_pages.h"

namespace lumek::settings_kit {

// ASCII only, byte by byte.
inline char lower_byte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline std::string lower(std::string s) {
  for (char& c : s) c = lower_byte(c);
  return s;
}
// Whether lower-cased a + " " + b holds q (already lower-cased), without
// making that text.
inline bool joined_contains(const std::string& a, const std::string& b, const std::string& q) {
  const size_t m = q.size(), na = a.size(), n = na + 1 + b.size();
  if (m == 0) return true;
  if (m > n) return false;
  auto at = [&](size_t i) { return i < na ? lower_byte(a[i]) : i == na ? ' ' : lower_byte(b[i - na - 1]); };
  auto match = [&](const char* t, size_t len) {  // within one part
    for (size_t s = 0; s + m <= len; ++s) {
      if (lower_byte(t[s]) != q[0]) continue;
      size_t j = 1;
      while (j < m && lower_byte(t[s + j]) == q[j]) ++j;
      if (j == m) return true;
    }
    return false;
  };
  if (match(a.data(), na) || match(b.data(), b.size())) return true;
  // The windows that take in the blank between the parts.
  for (size_t s = na + 1 >= m ? na + 1 - m : 0; s <= na && s + m <= n; ++s) {
    size_t j = 0;
    while (j < m && at(s + j) == q[j]) ++j;
    if (j == m) return true;
  }
  return false;
}
// q already lower-cased; an empty q matches everything.
inline bool matches(const std::string& q, const std::string& text) {
  return q.empty() || lower(text).find(q) != std::string::npos;
}

// Page count and label over n visible rows, four to a page.
inline void set_pages(int32_t& page, int32_t& page_count, std::string& label, size_t n) {
  if (n == 0) {
    page = 0;
    page_count = 1;
    label = "Page 0 / 0";
    return;
  }
  page_count = page_count_of(n, 4);
  page = std::clamp(page, 0, page_count - 1);
  label = page_text(page, page_count);
}
inline void step_page(int32_t& page, int32_t page_count, std::string& label, bool empty, int32_t delta) {
  page = std::clamp(page + delta, 0, std::max(page_count - 1, 0));
  label = empty ? "Page 0 / 0" : page_text(page, page_count);
}

// Whether the visible list must be worked out again: a new search, or a
// list that does not cover the whole source.
inline bool needs_refilter(std::string& search, std::string& applied, size_t visible, size_t whole) {
  if (search != applied) {
    applied = search;
    return true;
  }
  return visible == 0 || visible != whole;
}

inline MenuAction no_action() { return MenuAction{}; }
inline MenuAction step_action(uint32_t callback, bool usable, int32_t delta) {
  return usable && callback != 0 ? invoke(callback, delta) : no_action();
}

// The frame's ids: title, subtitle, header, page label, "<", ">", first row, Back.
struct FrameIds {
  uint32_t title, subtitle, header, page_label, prev, next, row0, back;
};

inline MenuItem label_item(uint32_t id, int32_t slot, const char* text) {
  return make_item(id, MenuItemKind::label, slot, text);
}
inline MenuItem search_field(uint32_t id, std::string& search, const char* placeholder) {
  MenuItem it = make_item(id, MenuItemKind::text_field, 403, nullptr);
  it.text = &search;
  it.text_max = 48;
  it.placeholder = placeholder;
  return it;
}
inline MenuItem arrow(uint32_t id, bool previous, const MenuAction& action) {
  MenuItem it = make_item(id, MenuItemKind::button, previous ? 404 : 405, previous ? "<" : ">");
  it.role = static_cast<uint8_t>(previous ? MenuItemRole::previous_tab : MenuItemRole::next_tab);
  it.activate = action;
  return it;
}

struct PageActions {
  MenuAction back, fwd;  // "<" and ">": turn the page, or nothing at an end
};
// The head of a searched list: title, subtitle, search field, page label,
// "<" and ">"; answers the two page actions, which rows take as well.
inline PageActions push_search_head(std::vector<MenuItem>& items, const FrameIds& f, const char* title,
                                    const char* subtitle, std::string& search, const char* placeholder,
                                    const PagedListState& s, uint32_t step_id) {
  const PageActions a{step_action(step_id, s.page > 0, -1), step_action(step_id, s.page + 1 < s.page_count, 1)};
  items.push_back(label_item(f.title, 401, title));
  items.push_back(label_item(f.subtitle, 402, subtitle));
  items.push_back(search_field(f.header, search, placeholder));
  items.push_back(label_item(f.page_label, 406, s.page_label.c_str()));
  items.push_back(arrow(f.prev, true, a.back));
  items.push_back(arrow(f.next, false, a.fwd));
  return a;
}

inline MenuItem* find(std::vector<MenuItem>& items, uint32_t id) {
  for (MenuItem& it : items)
    if (it.id == id) return &it;
  return nullptr;
}

// Appends Back and links the frame: the header (H), "<" (P), ">" (N), the
// filled rows and Back (K), as every list page links them.
inline void link_frame(std::vector<MenuItem>& items, const FrameIds& f, const std::vector<uint32_t>& rows) {
  items.push_back(back_button(f.back));
  const uint32_t first = rows.empty() ? f.back : rows.front();
  auto link = [&](uint32_t id, uint32_t up, uint32_t down, uint32_t left, uint32_t right) {
    if (MenuItem* it = find(items, id)) {
      it->nav_up = up;
      it->nav_down = down;
      it->nav_left = left;
      it->nav_right = right;
    }
  };
  link(f.header, f.header, first, f.header, f.prev);
  link(f.prev, f.header, first, f.header, f.next);
  link(f.next, f.header, first, f.prev, f.next);
  for (size_t i = 0; i < rows.size(); ++i)
    link(rows[i], i == 0 ? f.header : rows[i - 1], i + 1 < rows.size() ? rows[i + 1] : f.back, f.prev, f.next);
  link(f.back, rows.empty() ? f.header : rows.back(), f.back, f.prev, f.next);
}

inline void finish(MenuBuild& out, const std::vector<MenuItem>& items, uint32_t focus) {
  finish_build(out, items, focus);
}
// The settings and categories pages' focus: the first row; without rows "<"
// when it turns a page, else ">" when it does, else Back.
inline void finish_with_arrows(MenuBuild& out, const std::vector<MenuItem>& items, const FrameIds& f,
                               const std::vector<uint32_t>& rows, const MenuAction& back, const MenuAction& fwd) {
  uint32_t focus = f.back;
  if (!rows.empty())
    focus = rows.front();
  else if (back.kind != 0)
    focus = f.prev;
  else if (fwd.kind != 0)
    focus = f.next;
  finish(out, items, focus);
}

}  // namespace lumek::settings_kit

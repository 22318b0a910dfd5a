/*
 * Keeps menu pages registered by id and a stack of open ones, each with its own state block, and
 * calls functions through a table of numbered callbacks. Entries point into the registry, so a
 * page must be registered before it is pushed.
 */
#include "framework/menus/menu_stack.h"

#include <new>

namespace lumek {

MenuStack::MenuStack() { menu_stack_init(*this); }
MenuStack::~MenuStack() { menu_stack_destroy(*this); }

void menu_stack_init(MenuStack& s) {
  s.registry.clear();
  s.registry.max_load_factor(1.0f);
  s.stack.clear();
  s.callbacks = nullptr;
}

void menu_register_page(MenuStack& s, const MenuPage& page) {
  if (page.id == 0) return;
  // Replacing in place keeps pointers held by open entries valid.
  s.registry[page.id] = page;
}

const MenuPage* menu_stack_find_page(const MenuStack& s, uint32_t id) {
  auto it = s.registry.find(id);
  return it == s.registry.end() ? nullptr : &it->second;
}

bool menu_stack_push(MenuStack& s, uint32_t id) { return menu_stack_push_arg(s, id, 0); }

// State is allocated only if the page has both a size and an init function. An alignment of 0
// means 16, and the value is kept in the entry because the matching delete needs it.
bool menu_stack_push_arg(MenuStack& s, uint32_t id, int32_t argument) {
  const MenuPage* page = menu_stack_find_page(s, id);
  if (!page) return false;
  MenuStackEntry e;
  e.page = page;
  e.state_size = page->state_size;
  e.state_align = page->state_align ? page->state_align : 16;
  e.argument = argument;
  if (page->state_size > 0 && page->init) {
    e.state = ::operator new(page->state_size, std::align_val_t(e.state_align));
    // No entry owns the block yet, so a throwing init has to release it here.
    try {
      page->init(e.state);
    } catch (...) {
      ::operator delete(e.state, std::align_val_t(e.state_align));
      throw;
    }
  }
  s.stack.push_back(e);
  return true;
}

void menu_stack_pop(MenuStack& s) {
  if (s.stack.empty()) return;
  // The entry is copied and removed first, so a destroy function that looks at the stack no longer
  // finds it.
  MenuStackEntry e = s.stack.back();
  s.stack.pop_back();
  if (e.page && e.state) {
    if (e.page->destroy) e.page->destroy(e.state);
    ::operator delete(e.state, std::align_val_t(e.state_align ? e.state_align : 16));
  }
}

void menu_stack_clear(MenuStack& s) {
  while (!s.stack.empty()) menu_stack_pop(s);
}

void menu_stack_destroy(MenuStack& s) {
  // Entries go before the registry, whose pages supply their destroy functions.
  menu_stack_clear(s);
  std::vector<MenuStackEntry>().swap(s.stack);
  std::unordered_map<uint32_t, MenuPage>().swap(s.registry);
  s.registry.max_load_factor(1.0f);
}

uint32_t lumek_register_callback(CallbackTable& table, void (*fn)(void* arg, uint32_t value)) {
  if (!fn) return 0;
  CallbackEntry e;
  e.plain = fn;
  table.push_back(e);
  // Ids are the position plus one: the first callback gets 1, leaving 0 for "none".
  return static_cast<uint32_t>(table.size());
}

void lumek_invoke_callback(CallbackTable& table, void* arg, uint32_t id, uint32_t value) {
  if (id == 0 || id > table.size()) return;
  const CallbackEntry& e = table[id - 1];
  if (e.plain)
    e.plain(arg, value);
  else if (e.with_user_data)
    e.with_user_data(e.user_data, value);
}

// Unlike lumek_invoke_callback, ignores plain entries and reports whether a call was made.
bool lumek_invoke_user_callback(CallbackTable& table, uint32_t id, uint32_t value) {
  if (id == 0 || id > table.size()) return false;
  const CallbackEntry& e = table[id - 1];
  if (!e.with_user_data) return false;
  e.with_user_data(e.user_data, value);
  return true;
}

void menu_state_zero(void* state) { *static_cast<int32_t*>(state) = 0; }
void menu_noop(void*) {}

}  // namespace lumek

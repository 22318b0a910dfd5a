/*
 * Checks the page registry and the stack of open pages: which pages can be pushed, how their state
 * is allocated and aligned, and in which order it is destroyed. Tagged hooks write a page's number
 * into its state and log each call in shared globals, so a test can compare the whole history with
 * one list. Those globals outlive a test, so the test that reads them clears them first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/menus/menu_stack.h"

using namespace lumek;

namespace {

std::vector<std::string> g_events;
std::vector<void*> g_states;

// Needs more than the default alignment of 16, so the page's own request has to be honoured.
struct alignas(64) Wide {
  char bytes[64];
};

// Writes N as an int32_t, so a page using this hook needs at least 4 bytes of state.
template <int N>
void init_tag(void* state) {
  *static_cast<int32_t*>(state) = N;
  g_states.push_back(state);
  g_events.push_back("init" + std::to_string(N));
}
// Reads the tag back: destroy4=4 shows that the hook got its own page's state, still intact.
template <int N>
void destroy_tag(void* state) {
  g_events.push_back("destroy" + std::to_string(N) + "=" + std::to_string(*static_cast<int32_t*>(state)));
}

MenuPage page(uint32_t id, uint32_t size, uint32_t align, void (*init)(void*), void (*destroy)(void*)) {
  MenuPage p;
  p.id = id;
  p.layout = 4;
  p.state_size = size;
  p.state_align = align;
  p.init = init;
  p.destroy = destroy;
  return p;
}

}  // namespace

TEST(MenuStack, RegistryRules) {
  MenuStack s;
  EXPECT_FALSE(menu_stack_push(s, 1));  // empty registry
  menu_register_page(s, page(0, 0, 0, nullptr, nullptr));
  EXPECT_TRUE(s.registry.empty());
  menu_register_page(s, page(7, 0, 0, nullptr, nullptr));
  MenuPage second = page(7, 0, 0, nullptr, nullptr);
  second.layout = 3;
  // The same id replaces the earlier page: still one entry, now with layout 3 instead of 4.
  menu_register_page(s, second);
  ASSERT_EQ(s.registry.size(), 1u);
  ASSERT_NE(menu_stack_find_page(s, 7), nullptr);
  EXPECT_EQ(menu_stack_find_page(s, 7)->layout, 3);
  EXPECT_EQ(menu_stack_find_page(s, 8), nullptr);
  EXPECT_EQ(s.registry.max_load_factor(), 1.0f);
  EXPECT_FALSE(menu_stack_push(s, 8));
  EXPECT_TRUE(s.stack.empty());
  menu_stack_pop(s);  // empty: nothing
  EXPECT_TRUE(s.stack.empty());
}

TEST(MenuStack, StatesAllocatedAlignedAndDestroyedTopFirst) {
  g_events.clear();
  g_states.clear();
  MenuStack s;
  menu_register_page(s, page(1, 0, 0, init_tag<1>, destroy_tag<1>));  // size 0: no state
  menu_register_page(s, page(2, 4, 0, nullptr, destroy_tag<2>));      // no init: no state
  menu_register_page(s, page(3, 4, 0, init_tag<3>, destroy_tag<3>));  // default alignment 16
  menu_register_page(s, page(4, sizeof(Wide), 64, init_tag<4>, destroy_tag<4>));
  menu_register_page(s, page(5, 4, 0, init_tag<5>, nullptr));  // no destroy: storage still freed

  ASSERT_TRUE(menu_stack_push(s, 1));
  ASSERT_TRUE(menu_stack_push(s, 2));
  EXPECT_EQ(s.stack[0].state, nullptr);
  EXPECT_EQ(s.stack[1].state, nullptr);
  menu_stack_pop(s);
  EXPECT_EQ(g_events, std::vector<std::string>{});  // nothing to destroy

  ASSERT_TRUE(menu_stack_push_arg(s, 3, 42));
  ASSERT_TRUE(menu_stack_push(s, 4));
  ASSERT_TRUE(menu_stack_push(s, 5));
  ASSERT_EQ(s.stack.size(), 4u);
  EXPECT_EQ(s.stack[1].argument, 42);
  EXPECT_EQ(s.stack[1].state_align, 16u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s.stack[1].state) % 16, 0u);
  EXPECT_EQ(s.stack[2].state_align, 64u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s.stack[2].state) % 64, 0u);
  EXPECT_EQ(*static_cast<int32_t*>(s.stack[1].state), 3);

  menu_stack_clear(s);
  EXPECT_TRUE(s.stack.empty());
  // Inits run in push order and destroys from the top down. Page 5 is on top but has no destroy
  // hook, so it logs nothing.
  EXPECT_EQ(g_events, (std::vector<std::string>{"init3", "init4", "init5", "destroy4=4", "destroy3=3"}));

  // Destroying the stack closes what is still open.
  g_events.clear();
  // Clearing closed the pages but kept the registry, so page 3 can be pushed again; destroying
  // empties both.
  ASSERT_TRUE(menu_stack_push(s, 3));
  menu_stack_destroy(s);
  EXPECT_EQ(g_events, (std::vector<std::string>{"init3", "destroy3=3"}));
  EXPECT_TRUE(s.registry.empty());
}

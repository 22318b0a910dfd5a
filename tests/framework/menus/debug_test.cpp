/*
 * Checks the list of named hooks in a FrameworkContext: a new name is appended, a known name has
 * its values and callback replaced in its old position, and lookup returns a pointer into the
 * list, or null for a name that does not match exactly.
 */
#include <gtest/gtest.h>

#include "framework/lumek/context.h"
#include "framework/debug/debug.h"

using namespace lumek;

namespace {

int g_called = 0;
// The sign of g_called tells which hook ran: with 7, hook_a stores 7 and hook_b stores -7.
void hook_a(FrameworkContext&, uint64_t v) { g_called = static_cast<int>(v); }
void hook_b(FrameworkContext&, uint64_t v) { g_called = -static_cast<int>(v); }

TEST(NamedHooks, ReplacingKeepsThePosition) {
  FrameworkContext ctx;
  EXPECT_EQ(menu_find_named_hook(ctx, "none"), nullptr);
  menu_register_named_hook(ctx, "scene", 1, 2, hook_a);
  menu_register_named_hook(ctx, "editor", 3, 4, hook_b);
  menu_register_named_hook(ctx, "scene", 5, 6, hook_b);
  ASSERT_EQ(ctx.named_hooks.size(), 2u);
  EXPECT_EQ(ctx.named_hooks[0].name, "scene");
  NamedHook* h = menu_find_named_hook(ctx, "scene");
  ASSERT_EQ(h, &ctx.named_hooks[0]);
  EXPECT_EQ(h->value_a, 5u);
  EXPECT_EQ(h->value_b, 6u);
  h->callback(ctx, 7);
  EXPECT_EQ(g_called, -7);
  EXPECT_EQ(menu_find_named_hook(ctx, "editor"), &ctx.named_hooks[1]);
  EXPECT_EQ(menu_find_named_hook(ctx, "Scene"), nullptr);

  // A hook may be registered without a callback; finding it still works.
  menu_register_named_hook(ctx, "empty", 0, 0, nullptr);
  ASSERT_NE(menu_find_named_hook(ctx, "empty"), nullptr);
  EXPECT_EQ(menu_find_named_hook(ctx, "empty")->callback, nullptr);
}

}  // namespace

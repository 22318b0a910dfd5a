#include "framework/menus/debug.h"

#include "framework/lumek/context.h"

namespace lumek {

DebugBarState& menu_debug_state() {
  static DebugBarState state;
  return state;
}

// Each needs a Dear ImGui context, which never exists here.
void menu_debug_hotkeys(float) {}
void menu_draw_debug_bar(FrameworkContext&) {}
void menu_imgui_render() {}

void menu_debug_reset() {
  DebugBarState& s = menu_debug_state();
  s.debug_on = false;
  s.bar_shown = true;
  s.binds_open = s.layouts_open = s.video_open = false;
  s.debug_windows.clear();
}

void menu_register_named_hook(FrameworkContext& ctx, const std::string& name, uint64_t word1, uint64_t word2,
                              void (*callback)(FrameworkContext& ctx, uint64_t user_value)) {
  NamedHook hook{name, word1, word2, callback};
  auto it = ctx.named_hook_index.find(name);
  if (it != ctx.named_hook_index.end()) {
    ctx.named_hooks[it->second] = std::move(hook);
    return;
  }
  ctx.named_hook_index.emplace(name, ctx.named_hooks.size());
  ctx.named_hooks.push_back(std::move(hook));
}

NamedHook* menu_find_named_hook(FrameworkContext& ctx, const std::string& name) {
  auto it = ctx.named_hook_index.find(name);
  return it == ctx.named_hook_index.end() ? nullptr : &ctx.named_hooks[it->second];
}

}  // namespace lumek

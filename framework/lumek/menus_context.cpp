// The menus' state in the context: navigation buttons, notices, the framework
// settings rows and the named hooks.
#include <algorithm>
#include <utility>

#include "framework/lumek/context.h"
#include "framework/video/video.h"

namespace lumek {

// The parameter is a reference to an array of exactly eight, so an array of another size does not
// compile.
void menu_set_nav_buttons(FrameworkContext& ctx, const bool (&buttons)[8]) {
  std::copy(buttons, buttons + 8, ctx.menu_runtime.buttons);
}

void menu_toast(FrameworkContext& ctx, std::string text) { menu_show_toast(ctx, std::move(text), kToastInfo); }

void menu_show_toast(FrameworkContext& ctx, std::string text, int32_t kind) {
  MenuToast t;
  t.text = std::move(text);
  t.kind = kind;
  // Errors stay for 2.4 seconds, other kinds for 1.8. Beyond kMaxToasts the oldest notices are
  // dropped from the front.
  t.duration = kind == kToastError ? 2.4f : 1.8f;
  ctx.toasts.push_back(std::move(t));
  while (ctx.toasts.size() > kMaxToasts) ctx.toasts.erase(ctx.toasts.begin());
}

void menu_update_toasts(FrameworkContext& ctx, float dt) {
  // Sticky notices age too but are not removed here, and neither are those with a negative
  // duration.
  for (MenuToast& t : ctx.toasts) t.elapsed += dt;
  ctx.toasts.erase(
      std::remove_if(ctx.toasts.begin(), ctx.toasts.end(),
                     [](const MenuToast& t) { return !t.sticky && t.duration >= 0.0f && t.duration < t.elapsed; }),
      ctx.toasts.end());
}

void menu_register_settings(FrameworkContext& ctx) {
  std::vector<SettingChoice> modes;
  for (auto& [value, label] : lumek_list_fullscreen_modes(ctx)) modes.push_back(SettingChoice{value, label});
  lumek_register_settings(ctx, lumek_framework_setting_defs(modes));
}

void menu_register_named_hook(FrameworkContext& ctx, const std::string& name, uint64_t word1, uint64_t word2,
                              void (*callback)(FrameworkContext& ctx, uint64_t user_value)) {
  NamedHook hook{name, word1, word2, callback};
  auto it = ctx.named_hook_index.find(name);
  // A name registered again replaces its hook in the same slot, so the stored index stays right.
  if (it != ctx.named_hook_index.end()) {
    ctx.named_hooks[it->second] = std::move(hook);
    return;
  }
  // The size before the push is the index the new hook will get.
  ctx.named_hook_index.emplace(name, ctx.named_hooks.size());
  ctx.named_hooks.push_back(std::move(hook));
}

// Gives null for an unknown name. The pointer refers to the stored hook, so registering that name
// again changes what it shows.
NamedHook* menu_find_named_hook(FrameworkContext& ctx, const std::string& name) {
  auto it = ctx.named_hook_index.find(name);
  return it == ctx.named_hook_index.end() ? nullptr : &ctx.named_hooks[it->second];
}

}  // namespace lumek

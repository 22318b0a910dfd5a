// The mods state of the context: made, dropped and found here.
#include <memory>

#include "framework/lumek/context.h"

namespace lumek {

bool create_mods_state(FrameworkContext& ctx, const std::string& root) {
  destroy_mods_state(ctx);
  auto state = std::make_unique<ModsState>();
  state->root = root;
  state->watch_times.max_load_factor(1.0f);
  ctx.mods = std::move(state);
  return true;
}

void destroy_mods_state(FrameworkContext& ctx) {
  if (!ctx.mods) return;
  mods_state_free(*ctx.mods);
  ctx.mods.reset();
}

ModsState* mod_state(FrameworkContext& ctx) { return ctx.mods.get(); }

const ModsState* mod_state(const FrameworkContext& ctx) { return ctx.mods.get(); }

}  // namespace lumek

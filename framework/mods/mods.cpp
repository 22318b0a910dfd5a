#include "framework/mods/mods.h"

#include <memory>

#include "framework/lumek/context.h"

namespace lumek {

ModRecord mod_record_for_folder(const std::string& folder) {
  ModRecord r;
  r.folder = folder;
  r.manifest_path = folder + "/manifest.json";
  return r;
}

void mod_record_free(ModRecord& r) { r = ModRecord{}; }

void lumek_free_string_set(std::unordered_set<std::string>& set) {
  set.clear();
  set.rehash(0);
}

void mods_state_free(ModsState& state) {
  lumek_free_string_set(state.mod_ids);
  for (ModRecord& r : state.mods) mod_record_free(r);
  state.mods.clear();
  state.watch_times.clear();
  state.root.clear();
}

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

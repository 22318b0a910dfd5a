/*
 * Builds a bare mod record from a folder path, and empties records, string sets and the containers
 * of a mods state when they are no longer needed.
 */
#include "framework/mods/mods.h"

#include <memory>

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
  // Clearing alone may keep the bucket array; this asks for it to shrink too.
  set.rehash(0);
}

void mods_state_free(ModsState& state) {
  lumek_free_string_set(state.mod_ids);
  for (ModRecord& r : state.mods) mod_record_free(r);
  state.mods.clear();
  state.watch_times.clear();
  state.root.clear();
}

}  // namespace lumek

// The mods records: one installed mod, and the context's mods state.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace lumek {

struct ModRecord {
  std::string id;
  std::string title;
  std::string version;
  std::vector<std::string> dependencies;
  std::vector<std::string> optional_dependencies;
  std::vector<std::string> apis;
  std::string game_version;
  std::string folder;
  std::string manifest_path;
  std::string description;
  std::string download_url;
  std::string author;
  bool enabled = true;
  bool required = false;
};

struct ModsState {
  std::string root;
  std::vector<ModRecord> mods;
  std::unordered_set<std::string> mod_ids;
};

// A record for the mod in folder, before its manifest is read.
ModRecord mod_record_for_folder(const std::string& folder);
void mod_record_free(ModRecord& record);
void lumek_free_string_set(std::unordered_set<std::string>& set);
void mods_state_free(ModsState& state);

}  // namespace lumek

// The mods records: one installed mod, the context's mods state, and the
// sprite definitions the mods hand to the framework's video.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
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
  std::string root;             // the mods folder; may be empty
  std::vector<ModRecord> mods;  // enabled mods in load order
  std::unordered_set<std::string> mod_ids;
  // Watched file -> last modification time, compared by the change polling.
  std::unordered_map<std::string, std::filesystem::file_time_type> watch_times;
  float poll_elapsed = 0.0f;  // seconds since the last change check
};

// One rectangle of a sprite's image; duration is carried as written.
struct SpriteFrame {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  float duration = 0.0f;
};
static_assert(sizeof(SpriteFrame) == 20, "frame records are 20 bytes");

// One sprite store entry; name is the sprite key ("<mod id>:<name>").
struct SpriteDef {
  std::string name;
  std::string image;  // empty: no texture
  std::vector<SpriteFrame> frames;
  bool loop = false;
  float fps = 0.0f;
  int32_t pivot_x = -1, pivot_y = -1;  // -1: not given
  float world_offset_x = 0.0f, world_offset_y = 0.0f;
};

// A record for the mod in folder, before its manifest is read.
ModRecord mod_record_for_folder(const std::string& folder);
void mod_record_free(ModRecord& record);
void lumek_free_string_set(std::unordered_set<std::string>& set);
void mods_state_free(ModsState& state);

// Reads the mod folder's "manifest.json" (an object), else its "info.toml";
// never fails: what is missing takes the defaults (id: the folder's name).
ModRecord load_mod_manifest(const std::string& folder);
// Without leading and trailing white space.
std::string mod_trim(const std::string& text);

}  // namespace lumek

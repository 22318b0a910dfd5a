// The mods records: one installed mod, the context's mods state, and the
// sprite definitions the mods hand to the framework's video.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lumek {

struct FrameworkContext;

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

// What mods_enabled.lisp says: with an enabled list naming anything, only
// those ids; else every id but the disabled ones.
struct ModsConfig {
  bool has_enabled_list = false;  // the enabled list names at least one item
  std::unordered_set<std::string> enabled;
  std::unordered_set<std::string> disabled;
};

// One mod the script host has loaded; the disabled host never makes one.
struct ModHostEntry {
  std::string id, folder, entry_script;
  std::vector<std::string> scripts;
  std::vector<int64_t> values;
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

// Reads a mods_enabled.lisp text: false when it does not parse (the
// configuration is then absent); without a mods_config form, an empty one.
bool mods_config_parse(const std::string& text, ModsConfig& out);
// Scans state.root (folders in byte order of their names), applies the
// configuration file at config_path (created with the default lists when
// missing, never rewritten), drops duplicate ids and mods whose dependencies
// are missing, disabled or circular, orders the rest so that every mod
// follows its dependencies, and rebuilds the watch table. Logs each skip.
void mods_rebuild(ModsState& state, const std::string& config_path);
// Records the file's modification time, or every regular file's below the
// folder (linked folders not entered); nothing for a missing path.
void mod_watch_path(ModsState& state, const std::string& path);
// Every regular file below folder, links to files included, linked folders
// not entered; errors end the walk quietly.
void mod_walk_files(const std::string& folder, const std::function<void(const std::string&)>& visit);

// Compares a fresh snapshot of the enabled mods' manifests, graphics and
// scripts with the watch table, which it then replaces; the changed, new and
// removed paths go to graphics ("/graphics/" in the path) or scripts
// ("/scripts/", "info.toml", "manifest.json"). True when anything changed.
bool mod_collect_changes(ModsState& state, std::vector<std::string>& graphics, std::vector<std::string>& scripts);
// Adds the id of the first mod in load order whose folder text begins the
// path, when the script host has that mod loaded.
void mod_note_changed_path(const ModsState& state, std::unordered_set<std::string>& ids, const std::string& path);

// The mod script host, built disabled: nothing is ever loaded, apply and
// reload refuse, and the first of them prints one notice to standard error.
std::unordered_map<std::string, ModHostEntry>& mod_host_table();  // always empty
std::vector<std::string> mod_host_loaded_ids(FrameworkContext& ctx);
bool mod_host_unload(FrameworkContext& ctx, const std::string& id);
bool mod_host_apply(FrameworkContext& ctx, const std::vector<std::string>& ids);
bool mod_host_reload(FrameworkContext& ctx, const std::vector<std::string>& ids);

}  // namespace lumek

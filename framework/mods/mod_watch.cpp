// Change checks of the enabled mods' files against the watch table, and the
// mod script host, which this framework builds disabled: no mod script ever
// runs, so a downloaded mod cannot bring code.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "framework/mods/mods.h"

namespace lumek {
namespace fs = std::filesystem;
namespace {

using WatchTable = std::unordered_map<std::string, fs::file_time_type>;

void note_time(WatchTable& table, const std::string& path) {
  std::error_code ec;
  const fs::file_time_type t = fs::last_write_time(path, ec);
  if (!ec) table[path] = t;
}

void walk_into(WatchTable& table, const std::string& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  mod_walk_files(folder, [&](const std::string& file) { note_time(table, file); });
}

void sort_path(const std::string& path, std::vector<std::string>& graphics, std::vector<std::string>& scripts) {
  if (path.find("/graphics/") != std::string::npos) {
    graphics.push_back(path);
  } else if (path.find("/scripts/") != std::string::npos || path.find("info.toml") != std::string::npos ||
             path.find("manifest.json") != std::string::npos) {
    scripts.push_back(path);
  }
}

bool g_host_notice_shown = false;

void host_notice() {
  if (g_host_notice_shown) return;
  g_host_notice_shown = true;
  std::fputs("[mod_host] Lua mod host disabled at build time.\n", stderr);
}

}  // namespace

bool mod_collect_changes(ModsState& state, std::vector<std::string>& graphics, std::vector<std::string>& scripts) {
  WatchTable fresh;
  fresh.max_load_factor(1.0f);
  fresh.reserve(state.watch_times.size());
  for (const ModRecord& m : state.mods) {
    const std::string manifest = m.manifest_path.empty() ? m.folder + "/info.toml" : m.manifest_path;
    std::error_code ec;
    if (fs::exists(manifest, ec)) note_time(fresh, manifest);
    walk_into(fresh, m.folder + "/graphics");
    walk_into(fresh, m.folder + "/scripts");
  }
  bool changed = false;
  for (const auto& [path, time] : fresh) {
    auto old = state.watch_times.find(path);
    if (old != state.watch_times.end() && old->second == time) continue;
    changed = true;
    sort_path(path, graphics, scripts);
  }
  for (const auto& entry : state.watch_times) {
    if (fresh.count(entry.first)) continue;
    changed = true;
    sort_path(entry.first, graphics, scripts);
  }
  state.watch_times = std::move(fresh);
  return changed;
}

void mod_note_changed_path(const ModsState& state, std::unordered_set<std::string>& ids, const std::string& path) {
  for (const ModRecord& m : state.mods) {
    if (path.compare(0, m.folder.size(), m.folder) != 0) continue;
    if (mod_host_table().count(m.id)) ids.insert(m.id);
    return;
  }
}

std::unordered_map<std::string, ModHostEntry>& mod_host_table() {
  static std::unordered_map<std::string, ModHostEntry> table = [] {
    std::unordered_map<std::string, ModHostEntry> t;
    t.max_load_factor(1.0f);
    return t;
  }();
  return table;
}

std::vector<std::string> mod_host_loaded_ids(FrameworkContext&) { return {}; }

bool mod_host_unload(FrameworkContext&, const std::string&) { return false; }

bool mod_host_apply(FrameworkContext&, const std::vector<std::string>&) {
  host_notice();
  return false;
}

bool mod_host_reload(FrameworkContext&, const std::vector<std::string>&) {
  host_notice();
  return false;
}

}  // namespace lumek

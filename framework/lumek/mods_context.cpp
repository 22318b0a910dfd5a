// The mods state of the context: made, dropped and found here, and the mods
// operations that reach beyond it (the data root's configuration file, the
// video's sprites, the notices, the UI sounds).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "framework/core/paths.h"
#include "framework/lumek/context.h"
#include "framework/lumek/framework.h"

namespace lumek {
namespace fs = std::filesystem;
namespace {

constexpr float kPollSeconds = 0.5f;
constexpr float kReloadNoticeSeconds = 1.5f;

}  // namespace

bool create_mods_state(FrameworkContext& ctx, const std::string& root) {
  // Any earlier state is released first, so calling this again starts over with empty mods state
  // under the new root.
  destroy_mods_state(ctx);
  auto state = std::make_unique<ModsState>();
  state->root = root;
  state->watch_times.max_load_factor(1.0f);
  ctx.mods = std::move(state);
  return true;
}

void destroy_mods_state(FrameworkContext& ctx) {
  if (!ctx.mods) return;
  // mods_state_free works on the live object, so it has to run before the reset. Without a state
  // the function does nothing, and it can be called twice.
  mods_state_free(*ctx.mods);
  ctx.mods.reset();
}

ModsState* mod_state(FrameworkContext& ctx) { return ctx.mods.get(); }

const ModsState* mod_state(const FrameworkContext& ctx) { return ctx.mods.get(); }

void rebuild_enabled_mods(FrameworkContext& ctx) {
  if (!ctx.mods) return;
  mods_rebuild(*ctx.mods, lumek_data_path("mods_enabled.lisp").string());
}

bool poll_mod_changes(FrameworkContext& ctx) {
  ModsState* state = ctx.mods.get();
  if (!state) return false;
  // Frame times add up until half a second is reached, then the count restarts at zero without
  // carrying the rest over. With frames of 0.2 seconds the check runs on every third one, at 0.6.
  state->poll_elapsed += ctx.frame_dt;
  if (state->poll_elapsed < kPollSeconds) return false;
  state->poll_elapsed = 0.0f;
  std::vector<std::string> graphics, scripts;
  if (!mod_collect_changes(*state, graphics, scripts)) return false;
  // A set, so that a mod with several changed files, graphics or scripts, is reloaded once.
  std::unordered_set<std::string> ids;
  for (const std::string& p : graphics) mod_note_changed_path(*state, ids, p);
  for (const std::string& p : scripts) mod_note_changed_path(*state, ids, p);
  if (ids.empty()) return false;
  std::printf("[mods] Reloading %zu mod(s) due to changes.\n", ids.size());
  const bool reloaded = mod_host_reload(ctx, std::vector<std::string>(ids.begin(), ids.end()));
  if (reloaded) {
    // Filled in by hand because menu_show_toast derives the duration from the kind and takes none
    // from its caller.
    MenuToast t;
    t.text = "Mods reloaded";
    t.duration = kReloadNoticeSeconds;
    t.kind = 0;
    ctx.toasts.push_back(std::move(t));
  }
  return reloaded;
}

bool build_sprite_registry(FrameworkContext& ctx) {
  if (!ctx.mods) return false;
  const std::vector<std::string> keys = mod_sprite_keys(*ctx.mods);
  lumek_set_sprite_registry(ctx, keys);
  std::printf("[mods] Sprite registry built with %zu entries\n", keys.size());
  return true;
}

bool build_sprite_store(FrameworkContext& ctx) {
  if (!ctx.mods) return false;
  const std::vector<SpriteDef> defs = mod_sprite_store(*ctx.mods);
  lumek_set_sprite_store(ctx, defs);
  std::printf("[mods] Sprite store built with %zu entries\n", defs.size());
  return true;
}

// The state's root is preferred, with the data folder's mods path as the fallback. The entry's
// folder names the directory, or its id if the folder is empty: root "mods" and id "abc" give
// mods/abc.
std::string mod_install_dir(const FrameworkContext& ctx, const ModCatalogEntry& entry) {
  const ModsState* state = ctx.mods.get();
  const std::string base = state && !state->root.empty() ? state->root : lumek_data_mods_path("").string();
  const std::string& name = entry.folder.empty() ? entry.id : entry.folder;
  return (fs::path(base) / name).string();
}

bool mod_install(FrameworkContext& ctx, const std::string& url, const ModCatalogEntry& entry, std::string& error) {
  ModServerAddress address;
  if (!mod_parse_server_url(url, address, error)) return false;
  if (entry.id.empty()) {
    error = "Catalog entry missing id";
    return false;
  }
  const std::string dir = mod_install_dir(ctx, entry);
  // The name comes from the catalog entry and is joined to the mods root, so it is checked before
  // the download writes anything there.
  if (!mod_folder_name_plain(entry.folder.empty() ? entry.id : entry.folder)) {
    error = "Failed to create mod directory: " + dir;
    return false;
  }
  // Taken before the refresh so that the same selection is applied again afterwards. The new mod
  // is not added to it: installing does not load a mod that was not loaded before.
  const std::vector<std::string> loaded = mod_host_loaded_ids(ctx);
  if (!mod_download_entry(url, entry, dir, error)) return false;
  refresh_mods(ctx, loaded);
  return true;
}

bool mod_uninstall(FrameworkContext& ctx, const ModCatalogEntry& entry, std::string& error) {
  if (entry.id.empty()) {
    error = "Missing mod id";
    return false;
  }
  const std::string dir = mod_install_dir(ctx, entry);
  std::error_code ec;
  // The name check also stands in front of the recursive delete below. An error while looking for
  // the directory counts as not installed.
  if (!mod_folder_name_plain(entry.folder.empty() ? entry.id : entry.folder) || !fs::exists(dir, ec)) {
    error = "Mod not installed: " + dir;
    return false;
  }
  std::vector<std::string> loaded = mod_host_loaded_ids(ctx);
  // The id is taken off the list so that refresh_mods does not ask for it again, and the mod is
  // unloaded before its files go.
  loaded.erase(std::remove(loaded.begin(), loaded.end(), entry.id), loaded.end());
  mod_host_unload(ctx, entry.id);
  fs::remove_all(dir, ec);
  // If the delete fails, the refresh is skipped, although the mod has been unloaded by then.
  if (ec) {
    error = "Failed to remove " + dir;
    return false;
  }
  refresh_mods(ctx, loaded);
  return true;
}

// The order matters: the sprite store is built from the mod records that the rebuild has just
// renewed, and the mods are applied last, over the new assets. Only the result of that last step
// is returned.
bool refresh_mods(FrameworkContext& ctx, const std::vector<std::string>& ids) {
  rebuild_enabled_mods(ctx);
  build_sprite_store(ctx);
  lumek_load_sprite_textures(ctx);
  lumek_load_ui_sounds(ctx, "");
  return mod_host_apply(ctx, ids);
}

bool apply_required_mods(FrameworkContext& ctx, const std::string& url, const std::vector<std::string>& ids,
                         std::string& error) {
  // Drops empty and repeated ids but keeps the order: {"b", "", "a", "b"} becomes {"b", "a"}.
  std::vector<std::string> wanted;
  for (const std::string& id : ids)
    if (!id.empty() && std::find(wanted.begin(), wanted.end(), id) == wanted.end()) wanted.push_back(id);
  std::vector<ModCatalogEntry> catalog;
  if (!mod_fetch_catalog(url, catalog, error)) return false;
  // The map points into catalog, which must stay unchanged while it is used. If an id occurs
  // twice, emplace keeps the first entry.
  std::unordered_map<std::string, const ModCatalogEntry*> by_id;
  for (const ModCatalogEntry& e : catalog) by_id.emplace(e.id, &e);
  rebuild_enabled_mods(ctx);
  for (const std::string& id : wanted) {
    auto found = by_id.find(id);
    if (found == by_id.end()) {
      error = "Required mod missing from catalog: " + id;
      return false;
    }
    const ModsState* state = ctx.mods.get();
    // The version has to be equal, so a mod present in another version, older or newer, is
    // installed again from the catalog.
    const bool present = state && std::any_of(state->mods.begin(), state->mods.end(), [&](const ModRecord& m) {
                           return m.id == id && m.version == found->second->version;
                         });
    if (present) continue;
    if (!mod_install(ctx, url, *found->second, error)) return false;
    rebuild_enabled_mods(ctx);
  }
  if (mod_host_apply(ctx, wanted)) {
    rebuild_enabled_mods(ctx);
    return true;
  }
  // An empty request succeeds even if applying it returned false, and any error text is cleared to
  // match.
  if (wanted.empty()) {
    error.clear();
    return true;
  }
  // A false result can also mean that the wanted mods are loaded already. Both lists are sorted so
  // that only the content counts: loaded {b, a} matches wanted {a, b}.
  std::vector<std::string> loaded = mod_host_loaded_ids(ctx), sorted_wanted = wanted;
  std::sort(loaded.begin(), loaded.end());
  std::sort(sorted_wanted.begin(), sorted_wanted.end());
  if (loaded == sorted_wanted) {
    rebuild_enabled_mods(ctx);
    return true;
  }
  error = "Failed to apply required mod selection";
  return false;
}

}  // namespace lumek

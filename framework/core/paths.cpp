/*
 * Keeps one process-wide set of root folders and builds the framework's paths from it. The set is
 * made on first use from LUM_PROJECT_ROOT or the current folder, and lumek_resolve_roots then
 * overwrites all of it from the config, so code that runs before that call sees the defaults. A
 * root without an override is derived from the project root at each call, and the path helpers
 * join their relative part onto these roots.
 */
#include "framework/core/paths.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

namespace lumek {
namespace {

struct Roots {
  Path project;
  // Empty means no override: the accessor then derives the folder from project.
  std::optional<Path> data, demo, tools, assets;
};

Path canonical_or_same(const Path& p) {
  std::error_code ec;
  Path c = std::filesystem::weakly_canonical(p, ec);
  return ec ? p : c;
}

Path default_project_root() {
  const char* env = std::getenv("LUM_PROJECT_ROOT");
  return (env && *env) ? Path(env) : Path(".");
}

Roots& roots() {
  static Roots r = [] {
    Roots made;
    made.project = canonical_or_same(default_project_root());
    return made;
  }();
  return r;
}

std::optional<Path> override_of(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return canonical_or_same(text);
}

}  // namespace

// An empty config string also clears an earlier override, so a second call keeps nothing of the
// first.
void lumek_resolve_roots(const FrameworkConfig& config) {
  Roots& r = roots();
  r.project = canonical_or_same(config.project_root.empty() ? default_project_root() : Path(config.project_root));
  r.data = override_of(config.data_root);
  r.demo = override_of(config.demo_root);
  r.tools = override_of(config.tools_root);
  r.assets = override_of(config.assets_root);
}

Path lumek_project_root() { return roots().project; }
Path lumek_source_root() { return canonical_or_same(roots().project / "src"); }
Path lumek_data_root() {
  const Roots& r = roots();
  return r.data ? *r.data : canonical_or_same(r.project / "data");
}
Path lumek_demo_root() {
  const Roots& r = roots();
  return r.demo ? *r.demo : canonical_or_same(r.project / "demo");
}
Path lumek_tools_root() {
  const Roots& r = roots();
  return r.tools ? *r.tools : canonical_or_same(r.project / "tools");
}

// With std::filesystem an absolute second operand replaces the base: on POSIX, "/data" joined with
// "/tmp/x" gives "/tmp/x".
Path lumek_join_path(const Path& base, const Path& relative) {
  if (relative.empty()) return base;
  return canonical_or_same(base / relative);
}

Path lumek_data_path(const Path& relative) { return lumek_join_path(lumek_data_root(), relative); }
Path lumek_data_mods_path(const Path& relative) { return lumek_join_path(lumek_data_root() / "mods", relative); }
// The override stands in for the whole src/assets folder: with project "/g", "a.png" gives
// "/g/src/assets/a.png", and with override "/art" it gives "/art/a.png".
Path lumek_assets_path(const Path& relative) {
  const Roots& r = roots();
  if (r.assets) return lumek_join_path(*r.assets, relative);
  return lumek_join_path(lumek_source_root() / "assets", relative);
}
Path lumek_demo_assets_path(const Path& relative) { return lumek_join_path(lumek_demo_root() / "assets", relative); }
Path lumek_demo_mods_path(const Path& relative) { return lumek_join_path(lumek_demo_root() / "mods", relative); }
Path lumek_tools_mod_repo_path(const Path& relative) {
  return lumek_join_path(lumek_tools_root() / "mod_repo", relative);
}

void lumek_ensure_folders() {
  static const char* const kFolders[] = {"binds_profiles",    "cache",     "logs", "mods", "player_profiles", "saves",
                                         "settings_profiles", "ui_layouts"};
  const Path root = lumek_data_root();
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  // Folders that already exist are no error, and a failure on one does not stop the rest.
  for (const char* f : kFolders) std::filesystem::create_directories(root / f, ec);
}

}  // namespace lumek

// Process-wide framework roots and the paths built from them. Every result is
// a fresh path in weakly canonical form (unchanged when that fails).
#pragma once

#include <filesystem>

#include "framework/core/config.h"

namespace lumek {

using Path = std::filesystem::path;

void lumek_resolve_roots(const FrameworkConfig& config);

Path lumek_project_root();
Path lumek_source_root();
Path lumek_data_root();
Path lumek_demo_root();
Path lumek_tools_root();

Path lumek_join_path(const Path& base, const Path& relative);
Path lumek_data_path(const Path& relative);
Path lumek_data_mods_path(const Path& relative);
Path lumek_assets_path(const Path& relative);
Path lumek_demo_assets_path(const Path& relative);
Path lumek_demo_mods_path(const Path& relative);
Path lumek_tools_mod_repo_path(const Path& relative);

// The framework's folders under the data root, created at start; errors are
// ignored (a save creates its own folder again).
void lumek_ensure_folders();

}  // namespace lumek

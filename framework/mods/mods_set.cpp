// The enabled mods of a mods folder: mods_enabled.lisp's lists, duplicate
// ids dropped, dependencies checked and a load order in which every mod
// follows the mods it needs; then the watch table of their files.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"
#include "framework/mods/mods.h"

namespace lumek {
namespace fs = std::filesystem;
using namespace lsexp;
namespace {

constexpr const char* kDefaultConfig = "(mods_config\n  (disabled)\n)\n";

// The folders of root in byte order of their names: the order, and so the
// ties of the load order, are the same on every platform.
std::vector<std::string> list_mod_folders(const std::string& root) {
  std::vector<std::string> names;
  std::error_code ec;
  // An empty root, a missing one or one that is not a folder gives an empty list instead of an
  // exception, since the checks here use error codes.
  if (root.empty() || !fs::is_directory(root, ec)) return names;
  fs::directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // The entry has its own error code, so one that cannot be examined is passed over while ec
    // alone decides whether the scan goes on.
    std::error_code kind;
    if (it->is_directory(kind)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Child 0 is the list's head word, so the ids start at child 1. The flag any is set before the
// item is examined: (enabled (a)) counts as naming something yet adds no id, and is_enabled then
// refuses every mod.
void read_id_list(SexpRef list, std::unordered_set<std::string>& out, bool& any) {
  if (!sexp_is_valid(list)) return;
  const uint32_t n = sexp_child_count(list);
  for (uint32_t i = 1; i < n; ++i) {
    any = true;
    SexpRef item = sexp_child(list, i);
    if (sexp_is_list(item)) continue;
    if (std::optional<std::string> id = sexp_node_string(item)) out.insert(*id);
  }
}

// Makes the default file when it is missing; a file that exists is never
// touched again.
void ensure_config_file(const std::string& path) {
  std::error_code ec;
  if (fs::exists(path, ec) && !ec) return;
  const fs::path p(path);
  // Opening a stream does not create folders, so the parent comes first; if that fails, the open
  // below fails as well and is logged.
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  std::ofstream out(path, std::ios::trunc);
  if (!out) {
    std::printf("[mods] Failed to write %s\n", path.c_str());
    return;
  }
  out << kDefaultConfig;
}

// The enabled list outranks the disabled one: an id named in both is on, and the disabled list is
// not even consulted. A null config, meaning a file that could not be read or parsed, enables
// everything.
bool is_enabled(const ModsConfig* config, const std::string& id) {
  if (!config) return true;
  if (config->has_enabled_list) return config->enabled.count(id) != 0;
  if (!config->disabled.empty()) return config->disabled.count(id) == 0;
  return true;
}

// One scanned folder on its way to the load order. Candidates refer to each other by their
// position in the vector, so it must not be reordered once the id index is built. The field unmet
// counts dependencies not yet placed, and dependents lists the positions waiting for this one.
struct Candidate {
  ModRecord record;
  bool skipped = false;
  bool ready = false;
  bool placed = false;
  uint32_t unmet = 0;
  std::vector<size_t> dependents;
};

void apply_defaults(ModRecord& r) {
  // The id is settled first because an empty title falls back to it.
  if (r.id.empty()) r.id = fs::path(r.folder).filename().string();
  if (r.title.empty()) r.title = r.id;
  if (r.version.empty()) r.version = "0.0.0";
}

// Marks the ready candidates and links each to the mods it depends on.
void check_dependencies(std::vector<Candidate>& c, const std::unordered_map<std::string, size_t>& index) {
  for (size_t i = 0; i < c.size(); ++i) {
    Candidate& m = c[i];
    if (m.skipped || !m.record.enabled) continue;
    bool ok = true;
    for (const std::string& dep : m.record.dependencies) {
      auto at = index.find(dep);
      // The index leads to the first candidate with that id. Its enabled flag may be off because
      // of the configuration or because an earlier turn of this loop refused it.
      const char* why = at == index.end() ? "missing" : !c[at->second].record.enabled ? "disabled" : nullptr;
      if (why) {
        std::printf("[mods] %s depends on %s mod '%s'; skipping\n", m.record.id.c_str(), why, dep.c_str());
        m.record.enabled = false;
        ok = false;
        break;
      }
    }
    if (!ok) continue;
    m.ready = true;
    // Links are made after all dependencies have passed, so at() finds each one and a refused mod
    // leaves no links behind. A dependency listed twice adds two links and two to unmet, which
    // cancel out again in load_order.
    for (const std::string& dep : m.record.dependencies) {
      c[index.at(dep)].dependents.push_back(i);
      ++m.unmet;
    }
  }
}

// Places mods whose dependencies are all placed, first come first served. With a needing b, and b
// and c needing nothing, the queue starts as b, c; placing b frees a, which joins behind c, so the
// order is b, c, a. A mod that needs itself never reaches zero and is left out.
std::vector<size_t> load_order(std::vector<Candidate>& c) {
  std::deque<size_t> queue;
  for (size_t i = 0; i < c.size(); ++i)
    if (c[i].ready && c[i].unmet == 0) queue.push_back(i);
  std::vector<size_t> order;
  while (!queue.empty()) {
    const size_t at = queue.front();
    queue.pop_front();
    c[at].placed = true;
    order.push_back(at);
    for (size_t d : c[at].dependents)
      if (--c[d].unmet == 0) queue.push_back(d);
  }
  for (const Candidate& m : c)
    if (m.ready && !m.placed) std::printf("[mods] Dependency cycle involving '%s'; skipping\n", m.record.id.c_str());
  return order;
}

void record_file_time(ModsState& state, const std::string& path) {
  std::error_code ec;
  const fs::file_time_type t = fs::last_write_time(path, ec);
  // A file whose time cannot be read gets no new entry.
  if (!ec) state.watch_times[path] = t;
}

}  // namespace

bool mods_config_parse(const std::string& text, ModsConfig& out) {
  SexpDocument doc = sexp_parse(text);
  if (!doc.ok) return false;
  // Reset after the parse succeeded, so a text that does not parse leaves the caller's
  // configuration as it was, while a good one carries nothing over from earlier.
  out = ModsConfig{};
  SexpRef form = sexp_doc_find_form(doc, "mods_config");
  if (!sexp_is_valid(form)) return true;
  read_id_list(sexp_find(form, "enabled"), out.enabled, out.has_enabled_list);
  // The disabled list needs no such flag, because is_enabled tests whether its set is empty.
  bool unused = false;
  read_id_list(sexp_find(form, "disabled"), out.disabled, unused);
  return true;
}

void mods_rebuild(ModsState& state, const std::string& config_path) {
  state.mods.clear();
  std::vector<Candidate> candidates;
  for (const std::string& name : list_mod_folders(state.root)) {
    Candidate c;
    c.record = load_mod_manifest((fs::path(state.root) / name).string());
    candidates.push_back(std::move(c));
  }

  ensure_config_file(config_path);
  ModsConfig config;
  bool have_config = false;
  if (std::optional<std::string> text = sexp_read_text_file(config_path))
    have_config = mods_config_parse(*text, config);
  // Runs before the dependency check, which relies on these flags to refuse mods that need a
  // disabled one.
  for (Candidate& c : candidates) c.record.enabled = is_enabled(have_config ? &config : nullptr, c.record.id);

  std::unordered_map<std::string, size_t> index;
  index.max_load_factor(1.0f);
  for (size_t i = 0; i < candidates.size(); ++i) {
    ModRecord& r = candidates[i].record;
    apply_defaults(r);
    // The first insertion wins, and the folders come in byte order: if a_mod and b_mod declare the
    // same id, a_mod keeps it and b_mod is skipped.
    if (!index.emplace(r.id, i).second) {
      std::printf("[mods] Duplicate mod id '%s' (skipping %s)\n", r.id.c_str(), r.folder.c_str());
      candidates[i].skipped = true;
      r.enabled = false;
    }
  }
  check_dependencies(candidates, index);
  // The order is complete and the skips are logged before the first record is moved out; the
  // candidates must not be read for their records after this.
  for (size_t at : load_order(candidates)) state.mods.push_back(std::move(candidates[at].record));

  // Rebuilt from the final list, so files of mods that were dropped are no longer watched.
  state.watch_times.clear();
  for (const ModRecord& m : state.mods) {
    mod_watch_path(state, m.folder + "/graphics");
    mod_watch_path(state, m.folder + "/scripts");
    mod_watch_path(state, m.manifest_path.empty() ? m.folder + "/info.toml" : m.manifest_path);
  }
}

void mod_walk_files(const std::string& folder, const std::function<void(const std::string&)>& visit) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_regular_file(kind)) visit(it->path().string());
  }
}

void mod_watch_path(ModsState& state, const std::string& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) return;
  if (fs::is_regular_file(st)) {
    record_file_time(state, path);
  } else if (fs::is_directory(st)) {
    // The folder itself gets no entry, just the files found below it.
    mod_walk_files(path, [&](const std::string& file) { record_file_time(state, file); });
  }
}

}  // namespace lumek

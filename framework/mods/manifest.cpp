// One mod folder read into a ModRecord: "manifest.json" when it holds an
// object, else the simpler "info.toml", then the defaults.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "framework/mods/mods.h"

namespace lumek {
namespace {

constexpr const char* kSpace = " \t\n\v\f\r";

bool is_space(char c) { return std::string(kSpace).find(c) != std::string::npos; }

void set_string(const nlohmann::json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it != obj.end() && it->is_string()) out = it->get<std::string>();
}

void append_strings(const nlohmann::json& obj, const char* key, std::vector<std::string>& out) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_array()) return;
  for (const nlohmann::json& e : *it)
    if (e.is_string()) out.push_back(e.get<std::string>());
}

void apply_manifest(const nlohmann::json& m, ModRecord& r) {
  set_string(m, "id", r.id);
  if (r.id.empty()) set_string(m, "slug", r.id);
  set_string(m, "title", r.title);
  auto name = m.find("name");
  if (name != m.end() && name->is_string()) {
    if (r.id.empty()) r.id = name->get<std::string>();
    if (r.title.empty()) r.title = name->get<std::string>();
  }
  set_string(m, "version", r.version);
  set_string(m, "description", r.description);
  set_string(m, "author", r.author);
  set_string(m, "download_url", r.download_url);
  auto required = m.find("required");
  if (required != m.end() && required->is_boolean()) r.required = required->get<bool>();
  append_strings(m, "dependencies", r.dependencies);
  append_strings(m, "optional_dependencies", r.optional_dependencies);
  append_strings(m, "apis", r.apis);
  set_string(m, "game_version", r.game_version);
}

// The trimmed text after the line's first "=", or false without one.
bool line_value(const std::string& line, std::string& value) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  value = mod_trim(line.substr(eq + 1));
  return true;
}

std::string unquoted(const std::string& v) {
  if (v.empty() || v.front() != '"' || v.back() != '"') return v;
  return v.size() < 2 ? std::string() : v.substr(1, v.size() - 2);
}

// Quoted items between commas; anything unquoted between them is skipped.
void read_deps_list(const std::string& t, std::vector<std::string>& out) {
  size_t pos = 0;
  const size_t n = t.size();
  while (pos < n) {
    while (pos < n && is_space(t[pos])) ++pos;
    if (pos >= n) break;
    if (t[pos] == '"') {
      size_t close = t.find('"', pos + 1);
      if (close != std::string::npos) {
        out.push_back(t.substr(pos + 1, close - pos - 1));
        pos = close + 1;
      } else {
        pos = pos + 1;
      }
    }
    if (pos >= n) break;
    size_t comma = t.find(',', pos);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
}

void read_info_toml(const std::string& path, ModRecord& r) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::string raw;
  while (std::getline(in, raw)) {
    std::string line = mod_trim(raw);
    if (line.size() <= 3 || line[0] == '#') continue;
    std::string value;
    if (line.rfind("name", 0) == 0) {
      if (line_value(line, value)) r.id = unquoted(value);
    } else if (line.rfind("version", 0) == 0) {
      if (line_value(line, value)) r.version = unquoted(value);
    } else if (line.rfind("deps", 0) == 0) {
      if (line_value(line, value) && !value.empty() && value.front() == '[' && value.back() == ']')
        read_deps_list(value.substr(1, value.size() - 2), r.dependencies);
    }
  }
}

std::string folder_name(const std::string& folder) {
  std::filesystem::path p(folder);
  std::string name = p.filename().string();
  return name.empty() ? p.parent_path().filename().string() : name;
}

}  // namespace

std::string mod_trim(const std::string& text) {
  size_t first = text.find_first_not_of(kSpace);
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

ModRecord load_mod_manifest(const std::string& folder) {
  ModRecord r;
  r.folder = folder;
  std::string manifest = folder + "/manifest.json";
  bool read_object = false;
  std::ifstream in(manifest, std::ios::binary);
  if (in) {
    nlohmann::json value;
    bool parsed = false;
    try {
      in >> value;  // one value; whatever follows it is ignored
      parsed = true;
    } catch (const nlohmann::json::exception& e) {
      std::printf("[mods] Failed to parse manifest %s: %s\n", manifest.c_str(), e.what());
    }
    if (parsed && value.is_object()) {
      r.manifest_path = manifest;
      apply_manifest(value, r);
      read_object = true;
    }
  }
  if (!read_object) read_info_toml(folder + "/info.toml", r);
  if (r.id.empty()) r.id = folder_name(folder);
  if (r.title.empty()) r.title = r.id;
  if (r.version.empty()) r.version = "0.0.0";
  return r;
}

}  // namespace lumek

// The mod server client over cpp-httplib.
#include "framework/mods/mod_server.h"

#include <httplib.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

#include "framework/core/http_url.h"

namespace lumek {
namespace fs = std::filesystem;
namespace {

using nlohmann::json;

constexpr const char* kDefaultServer = "http://127.0.0.1:8787";
constexpr time_t kReadTimeoutSeconds = 5;
constexpr time_t kConnectTimeoutSeconds = 300;
constexpr time_t kWriteTimeoutSeconds = 5;

std::string& game_version_text() {
  static std::string text;
  return text;
}

// The JSON library's own wording for a member of the wrong type.
[[noreturn]] void wrong_type(const char* wanted, const json& v) {
  throw std::runtime_error(std::string("[json.exception.type_error.302] type must be ") + wanted + ", but is " +
                           v.type_name());
}

void read_string(const json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return;
  if (!it->is_string()) wrong_type("string", *it);
  out = it->get<std::string>();
}

void read_size(const json& obj, const char* key, uint64_t& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return;
  if (!it->is_number()) wrong_type("number", *it);
  if (it->is_number_unsigned()) {
    out = it->get<uint64_t>();
    return;
  }
  // A server may state any number: a negative one or NaN reads as 0, and a
  // fraction is cut, within the 64-bit range.
  const double v = it->get<double>();
  out = !(v > 0) ? 0 : v >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(v);
}

void read_strings(const json& obj, const char* key, std::vector<std::string>& out) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_array()) return;
  for (const json& e : *it)
    if (e.is_string()) out.push_back(e.get<std::string>());
}

ModCatalogEntry read_entry(const json& m) {
  ModCatalogEntry e;
  read_string(m, "id", e.id);
  e.folder = e.title = e.id;
  e.author = "Unknown";
  e.version = "0.0.0";
  read_string(m, "folder", e.folder);
  read_string(m, "title", e.title);
  read_string(m, "author", e.author);
  read_string(m, "version", e.version);
  read_string(m, "description", e.description);
  e.summary = e.description;
  auto req = m.find("required");
  if (req != m.end()) {
    if (!req->is_boolean()) wrong_type("boolean", *req);
    e.required = req->get<bool>();
  }
  read_string(m, "game_version", e.game_version);
  read_size(m, "size_bytes", e.size_bytes);
  read_strings(m, "dependencies", e.dependencies);
  read_strings(m, "apis", e.apis);
  auto files = m.find("files");
  if (files != m.end() && files->is_array())
    for (const json& f : *files) {
      if (!f.is_object()) continue;
      ModCatalogFile file;
      read_string(f, "path", file.path);
      read_size(f, "size_bytes", file.size_bytes);
      if (!file.path.empty()) e.files.push_back(std::move(file));
    }
  return e;
}

std::unique_ptr<httplib::Client> make_client(const ModServerAddress& a) {
  auto client = std::make_unique<httplib::Client>(a.host, a.port);
  client->set_read_timeout(kReadTimeoutSeconds, 0);
  client->set_connection_timeout(kConnectTimeoutSeconds, 0);
  client->set_write_timeout(kWriteTimeoutSeconds, 0);
  return client;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Writes the entry's files below dir; false with the first failure.
bool download_files(httplib::Client& client, const ModCatalogEntry& entry, const fs::path& dir, std::string& error) {
  for (const ModCatalogFile& file : entry.files) {
    if (file.path.empty()) continue;
    const fs::path target = dir / file.path;
    const fs::path parent = target.parent_path();
    std::error_code ec;
    if (!parent.empty() && !fs::exists(parent, ec)) {
      fs::create_directories(parent, ec);
      if (ec) {
        error = "Failed to create directory: " + parent.string();
        return false;
      }
    }
    const std::string request = "/mods/files/" + entry.id + "/" + mod_percent_encode_path(file.path);
    httplib::Result res = client.Get(request.c_str());
    if (!res) {
      error = "Failed to download " + file.path;
      return false;
    }
    if (res->status != 200) {
      error = "Download failed (" + std::to_string(res->status) + ") for " + file.path;
      return false;
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(res->body.data(), static_cast<std::streamsize>(res->body.size())) || !out.flush()) {
      error = "Failed to write " + target.string();
      return false;
    }
  }
  return true;
}

// Puts staged in folder's place; the old content goes only once the new is there.
bool replace_folder(const fs::path& staged, const fs::path& folder, const fs::path& old) {
  std::error_code ec;
  fs::remove_all(old, ec);
  const bool had_old = fs::exists(folder, ec);
  if (had_old) {
    fs::rename(folder, old, ec);
    if (ec) return false;
  }
  fs::rename(staged, folder, ec);
  if (ec) {
    if (had_old) fs::rename(old, folder, ec);
    return false;
  }
  fs::remove_all(old, ec);
  return true;
}

}  // namespace

std::string mod_server_url() {
  const char* v = std::getenv("LUM_MOD_SERVER_URL");
  return v && *v ? std::string(v) : std::string(kDefaultServer);
}

bool mod_parse_server_url(const std::string& url, ModServerAddress& out, std::string& error) {
  static constexpr HttpUrlMessages kMessages = {"Only http:// URLs are supported", "Missing host in server URL",
                                                "Invalid port in server URL", "Invalid host in server URL"};
  ModServerAddress a;
  if (!http_parse_url(url, kMessages, INT32_MIN, INT32_MAX, a.host, a.port, error)) return false;
  out = a;
  return true;
}

bool mod_read_catalog(const std::string& body, std::vector<ModCatalogEntry>& out, std::string& error) {
  json doc;
  try {
    doc = json::parse(body);
  } catch (const json::exception& e) {
    error = e.what();
    return false;
  }
  auto mods = doc.is_object() ? doc.find("mods") : doc.end();
  if (!doc.is_object() || mods == doc.end() || !mods->is_array()) {
    error = "Malformed catalog response";
    return false;
  }
  out.clear();
  try {
    for (const json& m : *mods) {
      if (!m.is_object()) continue;
      ModCatalogEntry e = read_entry(m);
      if (!e.id.empty()) out.push_back(std::move(e));
    }
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

bool mod_fetch_catalog(const std::string& url, std::vector<ModCatalogEntry>& out, std::string& error) {
  ModServerAddress a;
  if (!mod_parse_server_url(url, a, error)) return false;
  std::unique_ptr<httplib::Client> client = make_client(a);
  httplib::Result res = client->Get("/mods/catalog");
  if (!res) {
    error = "Failed to reach mod server";
    return false;
  }
  if (res->status != 200) {
    error = "Catalog request failed with status " + std::to_string(res->status);
    return false;
  }
  return mod_read_catalog(res->body, out, error);
}

std::string mod_percent_encode_path(const std::string& path) { return http_percent_encode(path, "-./_~"); }

bool mod_catalog_path_inside(const std::string& path) {
  if (path.empty() || is_separator(path[0])) return false;
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

bool mod_folder_name_plain(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
  return !(name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':');
}

bool mod_download_entry(const std::string& url, const ModCatalogEntry& entry, const std::string& folder,
                        std::string& error) {
  ModServerAddress a;
  if (!mod_parse_server_url(url, a, error)) return false;
  for (const ModCatalogFile& file : entry.files)
    if (!file.path.empty() && !mod_catalog_path_inside(file.path)) {
      error = "Failed to write " + file.path;
      return false;
    }
  const fs::path dir(folder);
  const std::string name = dir.filename().string();
  const fs::path staged = dir.parent_path() / ("." + name + ".installing");
  const fs::path old = dir.parent_path() / ("." + name + ".replaced");
  std::error_code ec;
  fs::remove_all(staged, ec);
  fs::create_directories(staged, ec);
  if (ec) {
    error = "Failed to create mod directory: " + folder;
    return false;
  }
  std::unique_ptr<httplib::Client> client = make_client(a);
  bool ok = download_files(*client, entry, staged, error);
  if (ok && !replace_folder(staged, dir, old)) {
    error = "Failed to create mod directory: " + folder;
    ok = false;
  }
  if (!ok) fs::remove_all(staged, ec);
  return ok;
}

void mod_set_game_version(const std::string& version) { game_version_text() = version; }

const std::string& mod_game_version() { return game_version_text(); }

}  // namespace lumek

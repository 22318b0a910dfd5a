// The mod server client: a catalog of mods with their files, fetched and
// downloaded over plain HTTP/1.1. Every call blocks its caller until the
// server answered (read timeout 5 s), and reports a failure as false with
// one message in the caller's error text.
//
//   GET /mods/catalog                      {"mods": [entry, ...]}
//   GET /mods/files/<id>/<percent-encoded path>
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumek {

struct ModServerAddress {
  std::string host;
  int32_t port = 80;
};

struct ModCatalogFile {
  std::string path;  // relative to the mod's folder, "/" separated
  uint64_t size_bytes = 0;
};

struct ModCatalogEntry {
  std::string id;
  std::string folder;  // the install folder's name; defaults to id
  std::string title;
  std::string author;
  std::string version;
  std::string description;
  std::string summary;  // a copy of description
  std::vector<std::string> dependencies;
  std::string game_version;
  std::vector<std::string> apis;
  std::vector<ModCatalogFile> files;
  uint64_t size_bytes = 0;
  bool required = false;   // a core mod, never removed
  bool installed = false;  // set by the Mods Browser
  std::string status;      // set by the Mods Browser
};

// LUM_MOD_SERVER_URL when set and not empty, else http://127.0.0.1:8787.
std::string mod_server_url();
// "http://host[:port][/anything]"; the path part is dropped.
bool mod_parse_server_url(const std::string& url, ModServerAddress& out, std::string& error);
// Reads a catalog body; out is emptied only once the body is a catalog.
bool mod_read_catalog(const std::string& body, std::vector<ModCatalogEntry>& out, std::string& error);
bool mod_fetch_catalog(const std::string& url, std::vector<ModCatalogEntry>& out, std::string& error);
// Letters, digits and "-._~/" as they are; every other byte as %XX.
std::string mod_percent_encode_path(const std::string& path);
// A catalog file path that stays inside the mod's folder on either platform:
// not absolute ("/", "\", a drive letter) and no ".." component ("/" or "\"
// separated).
bool mod_catalog_path_inside(const std::string& path);
// One plain folder name: not empty, ".", "..", absolute or holding a separator.
bool mod_folder_name_plain(const std::string& name);
// Downloads every file of the entry into a fresh sibling of folder and only
// then puts it in folder's place: a failure leaves folder as it was and no
// temporary folder behind. Every path is checked before the first request.
bool mod_download_entry(const std::string& url, const ModCatalogEntry& entry, const std::string& folder,
                        std::string& error);

// The game version entries are compared with; empty at start.
void mod_set_game_version(const std::string& version);
const std::string& mod_game_version();

}  // namespace lumek

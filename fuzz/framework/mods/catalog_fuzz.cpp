// Mod server catalog bodies from arbitrary bytes: the reader never crashes or
// throws, and every entry it keeps has an id and only files with a path.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/mods/mod_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  std::vector<lumek::ModCatalogEntry> out;
  std::string error;
  const bool ok = lumek::mod_read_catalog(body, out, error);
  if (!ok && error.empty()) __builtin_trap();
  for (const lumek::ModCatalogEntry& e : out) {
    if (e.id.empty() || e.summary != e.description || e.installed) __builtin_trap();
    for (const lumek::ModCatalogFile& f : e.files)
      if (f.path.empty()) __builtin_trap();
  }
  return 0;
}

// Mod manifests over arbitrary bytes, in both forms: the first byte picks
// "manifest.json" (even) or "info.toml" (odd) for the rest. The reader never
// fails; it must never crash either, and always leaves an id, a title and a
// version.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "framework/mods/mods.h"
#include "fuzz/fuzz_scratch.h"
#include "fuzz/tables_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader prints a line for every manifest that doesn't parse.
  static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  if (size == 0) return 0;
  const std::string folder = fuzz::scratch_dir() + "/mods/some-mod";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  const char* name = data[0] % 2 == 0 ? "mods/some-mod/manifest.json" : "mods/some-mod/info.toml";
  if (fuzz::scratch_file(name, data + 1, size - 1).empty()) return 0;
  lumek::ModRecord r = lumek::load_mod_manifest(folder);
  if (r.id.empty() || r.title.empty() || r.version.empty() || r.folder != folder) __builtin_trap();
  return 0;
}

// Any text as tables/rand_table.sexp of a core pack: the load either fills
// the table with values 0..32767 or fails with a message and keeps the
// table as it was.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "src/packs/pack_file.h"
#include "src/world/random_table.h"

namespace {

std::string g_dir;

void remove_dir() { std::filesystem::remove_all(g_dir); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/dusk_rand_fuzz_XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  g_dir = tmpl;
  std::atexit(remove_dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PackBuilder b;
  b.add_entry(PACK_SEXP_TABLE, -1, "tables/rand_table.sexp", std::vector<uint8_t>(data, data + size));
  std::string path = g_dir + "/core.pack", error;
  uint64_t written = 0;
  PackFile core;
  if (!b.write(path, g_dir, 0, written, error) || !load_pack_file(path, core, error)) std::abort();
  int32_t before[kRandomTableSize];
  for (int i = 0; i < kRandomTableSize; ++i) before[i] = sim_random_value(i);
  error.clear();
  bool ok = sim_load_random_table(core, error);
  for (int i = 0; i < kRandomTableSize; ++i) {
    int32_t v = sim_random_value(i);
    if (ok && (v < 0 || v > 32767)) std::abort();
    if (!ok && v != before[i]) std::abort();
  }
  if (ok != error.empty()) std::abort();
  return 0;
}

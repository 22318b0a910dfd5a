// import_open_source on a game folder whose default.xbe is the input, with
// no release identity (so any executable passes the check), then the asset
// calls the families make.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz/fuzz_scratch.h"
#include "tools/extract/source/extract_source.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The open logs each executable it reads.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  // Archives named by an empty or short string are present, so more inputs
  // reach the asset table's reads.
  for (const char* name : {"Media/binlink/.bin", "Media/binlink/a.bin", "Media/binlink/arc00.bin"})
    fuzz::scratch_file(std::string("game/") + name, "archive bytes");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string xbe = fuzz::scratch_file("game/default.xbe", data, size);
  if (xbe.empty()) return 0;
  ExtractSource source;
  SourceFailure kind;
  std::string error;
  if (!import_open_source(source, fuzz::scratch_dir() + "/game", "", "", ReleaseIdentity{}, kind, error)) return 0;
  for (int32_t n = 0; n < static_cast<int32_t>(source.assets.size()); ++n) {
    (void)import_asset_source(source, n);
    (void)import_asset_dir_name(source, n);
    if (n < 8) (void)import_read_asset(source, n);
  }
  return 0;
}

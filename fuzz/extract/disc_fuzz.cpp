// disc_probe on an image whose descriptor and directories are the input,
// then every read the families make of what it found.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <vector>

#include "fuzz/extract/fuzz_extract.h"
#include "fuzz/fuzz_scratch.h"
#include "tools/extract/source/disc_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::scratch_dir() + "/image.iso";
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    // Seeking past the end of the truncated file leaves a gap that reads as zeros before the
    // input. The partition's sector 32 is then input byte 0 (32 x 2048 = 0x10000).
    f.seekp(static_cast<std::streamoff>(fuzz::kDiscInputAt));
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // The stream's block has closed, so the whole image is flushed to disk before disc_probe opens
  // it.
  DiscImage disc;
  SourceFailure kind;
  std::string error;
  if (!disc_probe(disc, path, kind, error)) return 0;
  (void)disc_describe(disc);
  size_t n = 0;
  for (const auto& [key, entry] : disc.files) {
    // Bounds the work of one run however many entries the directories list.
    if (++n > 64) break;
    if (entry.is_directory) {
      (void)disc_list_files(disc, key);
      continue;
    }
    (void)disc_read_file(disc, disc.disc_paths[key]);
    // Both ranges overrun on purpose: a 10-byte entry is asked for bytes 5 to 15, and UINT64_MAX +
    // 2 wraps to 1, which an end computed by plain addition would let through.
    std::vector<uint8_t> out;
    (void)disc_read_range(disc, key, entry.size / 2, entry.size, out);
    (void)disc_read_range(disc, key, UINT64_MAX, 2, out);
  }
  return 0;
}

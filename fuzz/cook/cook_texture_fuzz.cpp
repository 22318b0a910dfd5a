// Arbitrary bytes as a picture file: the texture cook must fail with its
// message or cook the picture, never crash. The mutator puts every PNG chunk's
// checksum right after libFuzzer's change, so mutations reach the decoder
// instead of stopping at the checksum test.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "src/cook/cook_texture.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

uint32_t crc32(const uint8_t* p, size_t n) {
  static const auto table = [] {
    struct T {
      uint32_t v[256];
    } t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t.v[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = table.v[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

// Rewrites the checksum of every whole chunk after the PNG signature.
void fix_png_checksums(uint8_t* data, size_t size) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || std::memcmp(data, signature, 8) != 0) return;
  size_t at = 8;
  while (at + 12 <= size) {
    uint32_t length = be32(data + at);
    if (length > size - at - 12) break;
    uint32_t c = crc32(data + at + 4, static_cast<size_t>(length) + 4);
    uint8_t* out = data + at + 8 + length;
    out[0] = static_cast<uint8_t>(c >> 24);
    out[1] = static_cast<uint8_t>(c >> 16);
    out[2] = static_cast<uint8_t>(c >> 8);
    out[3] = static_cast<uint8_t>(c);
    at += static_cast<size_t>(length) + 12;
  }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int /*seed*/) {
  size = LLVMFuzzerMutate(data, size, max_size);
  fix_png_checksums(data, size);
  return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = (cook_init_encoders(), true);
  (void)init;
  std::string path = fuzz::scratch_file("t.png", data, size);
  if (path.empty()) return 0;
  CookedTexture result;
  std::string error;
  if (!cook_asset(path, nullptr, true, result, error)) {
    if (error.rfind("can't load " + path + ": ", 0) != 0) __builtin_trap();
    return 0;
  }
  // A cooked picture's blocks cover every level.
  if (result.levels < 1 || result.blocks.empty() != (result.width == 0 || result.height == 0)) __builtin_trap();
  return 0;
}

// SDL keeps one error buffer per thread for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2\n"; }

// Arbitrary bytes as a picture file: the texture cook must fail with its
// message or cook the picture, never crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "src/cook/cook_texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/dusk_cook_texture_fuzz_" + std::to_string(getpid()) + ".png";
  static bool init = (cook_init_encoders(), true);
  (void)init;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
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

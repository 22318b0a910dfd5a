// cook_texture_parse_set on the input; an accepted set must hold exactly its
// stated pixels, and no more than the set's budget in all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "tools/extract/textures/texture_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const std::vector<DecodedTexture> set = cook_texture_parse_set(std::span<const uint8_t>(data, size), error);
  uint64_t total = 0;
  for (const DecodedTexture& t : set) {
    if (t.width < 1 || t.height < 1 || t.pixels.size() != uint64_t(t.width) * uint64_t(t.height) * 4) std::abort();
    total += t.pixels.size();
  }
  if (total > TEXTURE_SET_BUDGET * size) std::abort();
  if (set.empty() && error.empty()) std::abort();
  return 0;
}

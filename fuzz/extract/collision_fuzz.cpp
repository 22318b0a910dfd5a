// The collision family's checks and formatter over the input as a grid
// asset: a refusal or a text whose size follows from the input's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/extract/collision/collision_family.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const XbeImage xbe;  // no sections: the surface words read as 0
  const std::vector<uint8_t> bytes(data, data + size);
  std::string text, reason;
  if (cook_world_collision_text(xbe, bytes, 7, "fuzz+0x0", text, reason)) {
    // Every value prints in at most 16 characters, and an accepted grid
    // holds no more values than its bytes have words.
    if (text.size() > 16 * (size + 64)) std::abort();
  } else if (reason.empty()) {
    std::abort();
  }
  return 0;
}

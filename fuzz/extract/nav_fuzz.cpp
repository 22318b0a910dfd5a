// The nav family's checks and node formatter over the input as an ENPT
// asset: a refusal or node forms whose points all lie inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/extract/nav/nav_family.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  std::string text, reason;
  int32_t nodes = 0;
  if (cook_world_nav_nodes_text(bytes, text, nodes, reason)) {
    // At most 255 nodes, each with its links and points inside the input:
    // the text grows with the input, never with a count it claims.
    if (nodes <= 0 || nodes > 255 || text.size() > 255 * (200 + 60 * size)) std::abort();
  }
  return 0;
}

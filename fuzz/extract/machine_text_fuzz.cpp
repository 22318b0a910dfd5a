// The motion set text and one weapon block's text on arbitrary asset bytes,
// streamed to /dev/null: neither may read outside the bytes, and each stays
// within its text cap and one track or channel beyond it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "tools/extract/fighters/model_text.h"
#include "tools/extract/fighters/weapon_blocks.h"
#include "tools/extract/motion/motion_family.h"

namespace {

// A track writes at most nine curves and a channel twelve, each at most
// 8,191 times and 16,384 values of under 16 characters.
constexpr uint64_t kOneChannel = uint64_t{12} * 24575 * 16;

std::FILE* null_file() {
  static std::FILE* f = std::fopen("/dev/null", "w");
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const uint64_t cap = cook_model_text_cap(size);
  {
    ModelTextSink sink(null_file());
    cook_motion_set_text(1, "fuzz", bytes, sink);
    if (sink.size() > cap + kOneChannel) std::abort();
  }
  ModelTextSink sink(null_file());
  int32_t warnings = 0;
  cook_model_weapon_block(1, bytes, sink, warnings);
  if (sink.size() > cap + kOneChannel) std::abort();
  return 0;
}

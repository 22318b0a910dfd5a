// XbeImage::parse on the input, then reads at and around every section.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/extract/source/xbe_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XbeImage x;
  std::string error;
  if (!x.parse(std::vector<uint8_t>(data, data + size), "fuzz.xbe", error)) return 0;
  uint8_t buf[64];
  size_t n = 0;
  for (const XbeSection& s : x.sections) {
    if (++n > 32) break;
    // The first byte, the last byte and two bytes before the start, so wider reads straddle both
    // edges of the section. The sums wrap as unsigned: a section of size 0 gives the address just
    // before it, and one at address 0 gives 0xFFFFFFFE.
    for (uint32_t a : {s.virtual_address, s.virtual_address + s.virtual_size - 1, s.virtual_address - 2}) {
      (void)x.read_u32(a);
      (void)x.read_u16(a);
      (void)x.read_f32(a);
      (void)x.read_bytes(a, buf, sizeof buf);
      (void)x.read_string(a);
    }
  }
  return 0;
}

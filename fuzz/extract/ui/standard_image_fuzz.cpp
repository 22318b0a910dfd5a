// ui_decode_standard_image on the input, as a TGA when its first byte is odd
// and as a BMP otherwise (the byte is kept). An accepted picture must hold
// exactly its sides' pixels, and no more than four bytes per input byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tools/extract/ui/standard_images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* name = size > 0 && (data[0] & 1) ? "picture.tga" : "picture.bmp";
  UiStandardPicture picture;
  if (!ui_decode_standard_image(name, std::span<const uint8_t>(data, size), picture)) return 0;
  const uint64_t pixels = uint64_t(picture.width) * uint64_t(picture.height) * 4;
  if (picture.width < 1 || picture.height < 1 || picture.pixels.size() != pixels || pixels > uint64_t{size} * 4)
    std::abort();
  return 0;
}

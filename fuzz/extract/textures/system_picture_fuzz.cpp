// systemdata_decode_picture on the input, as a TGA when its first byte is odd
// and through the BMP check and SDL's loader otherwise (the byte is kept).
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tools/extract/textures/systemdata_family.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const char* name = size > 0 && (data[0] & 1) ? "picture.tga" : "picture.bmp";
  SystemPicture picture;
  if (systemdata_decode_picture(name, bytes, picture)) {
    if (picture.pixels.size() != size_t(picture.width) * size_t(picture.height) * 4) std::abort();
  } else if (SDL_GetError()[0] == '\0') {
    std::abort();
  }
  SDL_ClearError();
  return 0;
}

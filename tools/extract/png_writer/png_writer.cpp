#include "tools/extract/png_writer/png_writer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <climits>
#include <mutex>

namespace {

// SDL_image sets its PNG library up on first use, and that set-up is not
// safe from two threads at once; the first save does it alone.
void init_png_once() {
  static std::once_flag once;
  std::call_once(once, [] { IMG_Init(IMG_INIT_PNG); });
}

}  // namespace

bool cook_texture_write_png(const std::string& path, int32_t width, int32_t height, std::span<const uint8_t> pixels) {
  // PNG holds no empty picture: SDL would make the surface, and the failed
  // save would leave an empty file behind, with no error text (and
  // SDL_image its open stream).
  if (width <= 0 || height <= 0 || int64_t{width} * 4 > INT_MAX) {
    SDL_SetError("a picture of %d x %d pixels can't be saved", static_cast<int>(width), static_cast<int>(height));
    return false;
  }
  const int pitch = width * 4;
  // SDL would read this many bytes; a shorter buffer is the caller's mistake,
  // refused before anything reads past it.
  if (static_cast<uint64_t>(pitch) * static_cast<uint64_t>(height) > pixels.size()) {
    SDL_SetError("a picture of %d x %d pixels needs %llu bytes, given %llu", static_cast<int>(width),
                 static_cast<int>(height), static_cast<unsigned long long>(static_cast<uint64_t>(pitch) * height),
                 static_cast<unsigned long long>(pixels.size()));
    return false;
  }
  init_png_once();
  // SDL only reads through the surface; the cast is its API's.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels.data()), width, height, 32, pitch,
                                                      SDL_PIXELFORMAT_ABGR8888);
  if (!s) return false;
  const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

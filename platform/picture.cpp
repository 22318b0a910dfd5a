#include "platform/picture.h"

#include <SDL.h>

#include <cstring>

namespace {

uint32_t be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

SDL_RWops* platform_open_png(const std::string& path, std::string& reason) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (!rw) {
    reason = SDL_GetError();
    return nullptr;
  }
  unsigned char head[24] = {};
  const size_t got = SDL_RWread(rw, head, 1, sizeof head);
  if (got < sizeof head || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
    SDL_RWclose(rw);
    reason = "not a PNG picture";
    return nullptr;
  }
  const uint32_t w = be32(head + 16), h = be32(head + 20);
  if (w > PLATFORM_MAX_PICTURE_SIDE || h > PLATFORM_MAX_PICTURE_SIDE) {
    SDL_RWclose(rw);
    reason = "the picture is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, more than " +
             std::to_string(PLATFORM_MAX_PICTURE_SIDE) + " on a side";
    return nullptr;
  }
  // SDL_image's PNG reader ignores short reads, so a chunk that claims more
  // bytes than the file holds has libpng skip up to 2 GB of stale buffer, over
  // and over: every chunk must lie inside the file, up to the end chunk.
  const Sint64 size = SDL_RWsize(rw);
  Sint64 pos = 8;
  bool whole = false;
  while (size >= 0 && pos + 12 <= size) {
    unsigned char chunk[8];
    if (SDL_RWseek(rw, pos, RW_SEEK_SET) != pos || SDL_RWread(rw, chunk, 1, 8) != 8) break;
    const Sint64 length = be32(chunk);
    if (length > size - pos - 12) break;
    if (std::memcmp(chunk + 4, "IEND", 4) == 0) {
      whole = true;
      break;
    }
    pos += 12 + length;
  }
  if (!whole) {
    SDL_RWclose(rw);
    reason = "the PNG is cut short";
    return nullptr;
  }
  if (SDL_RWseek(rw, 0, RW_SEEK_SET) != 0) {
    reason = SDL_GetError();
    SDL_RWclose(rw);
    return nullptr;
  }
  return rw;
}

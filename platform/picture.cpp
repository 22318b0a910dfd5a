/*
 * Screens PNG files before a decoder sees them, scales surfaces through SDL's linear stretch, and
 * offers an SDL stream that writes into a caller's vector. The PNG check reads the fixed header,
 * then steps from chunk to chunk, and hands back the same stream rewound. The vector stream keeps
 * its target and cursor in a small heap record that the stream's callbacks share and its close
 * callback deletes.
 */
#include "platform/picture.h"

#include <SDL.h>

#include <algorithm>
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
  // The signature fills bytes 0 to 7, the first chunk's length 8 to 11 and its type 12 to 15, so
  // width and height sit at 16 and 20.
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
  // A chunk takes at least 12 bytes: length, type and checksum, four each. A negative size skips
  // the loop, and the file is refused as cut short.
  while (size >= 0 && pos + 12 <= size) {
    unsigned char chunk[8];
    if (SDL_RWseek(rw, pos, RW_SEEK_SET) != pos || SDL_RWread(rw, chunk, 1, 8) != 8) break;
    const Sint64 length = be32(chunk);
    // In a 100-byte file the chunk after a 13-byte IHDR starts at 33, which leaves 100 - 33 - 12 =
    // 55 bytes for its data; a stated length of 56 is refused.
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

SDL_Surface* platform_scale_surface_linear(SDL_Surface* s, int w, int h) {
  if (!s || w < 1 || h < 1) return nullptr;
  // The linear stretch needs both surfaces in the same 32-bit format, so s is converted into a
  // temporary copy.
  SDL_Surface* src = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
  if (!src) return nullptr;
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
  if (dst && SDL_SoftStretchLinear(src, nullptr, dst, nullptr) != 0) {
    SDL_FreeSurface(dst);
    dst = nullptr;
  }
  SDL_FreeSurface(src);
  return dst;
}

namespace {

// The vector belongs to the caller and must outlive the stream; at may lie past its end after a
// seek.
struct GrowingBuffer {
  std::vector<uint8_t>* out;
  size_t at;
};

Sint64 grow_size(SDL_RWops* rw) {
  return static_cast<Sint64>(static_cast<GrowingBuffer*>(rw->hidden.unknown.data1)->out->size());
}
Sint64 grow_seek(SDL_RWops* rw, Sint64 offset, int whence) {
  GrowingBuffer* g = static_cast<GrowingBuffer*>(rw->hidden.unknown.data1);
  const Sint64 size = static_cast<Sint64>(g->out->size());
  Sint64 to = whence == RW_SEEK_SET   ? offset
              : whence == RW_SEEK_CUR ? static_cast<Sint64>(g->at) + offset
                                      : size + offset;
  if (to < 0) return SDL_SetError("seek before the start");
  g->at = static_cast<size_t>(to);
  return to;
}
size_t grow_read(SDL_RWops* rw, void* ptr, size_t size, size_t count) {
  GrowingBuffer* g = static_cast<GrowingBuffer*>(rw->hidden.unknown.data1);
  // Without the end check the subtraction below would wrap once the cursor is past the end.
  if (size == 0 || g->at >= g->out->size()) return 0;
  // Only whole items are read: with 10 bytes left and items of 4, n is at most 2.
  const size_t n = std::min(count, (g->out->size() - g->at) / size);
  std::memcpy(ptr, g->out->data() + g->at, n * size);
  g->at += n * size;
  return n;
}
size_t grow_write(SDL_RWops* rw, const void* ptr, size_t size, size_t count) {
  GrowingBuffer* g = static_cast<GrowingBuffer*>(rw->hidden.unknown.data1);
  const size_t n = size * count;
  // Writing after a seek back overwrites in place, and only the part past the end grows the
  // vector; a gap left by a seek beyond the end fills with zeros.
  if (g->at + n > g->out->size()) g->out->resize(g->at + n);
  if (n) std::memcpy(g->out->data() + g->at, ptr, n);
  g->at += n;
  return count;
}
int grow_close(SDL_RWops* rw) {
  delete static_cast<GrowingBuffer*>(rw->hidden.unknown.data1);
  SDL_FreeRW(rw);
  return 0;
}

}  // namespace

SDL_RWops* platform_rw_from_growing_buffer(std::vector<uint8_t>* out) {
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return nullptr;
  rw->size = grow_size;
  rw->seek = grow_seek;
  rw->read = grow_read;
  rw->write = grow_write;
  rw->close = grow_close;
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = new GrowingBuffer{out, out->size()};
  return rw;
}

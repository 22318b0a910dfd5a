#include "tools/extract/png_writer/png_writer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// SDL_image sets its PNG library up on first use, and that set-up is not
// safe from two threads at once; the first save does it alone.
void init_png_once() {
  static std::once_flag once;
  std::call_once(once, [] { IMG_Init(IMG_INIT_PNG); });
}

// SDL_image saves into a stream whose failed writes it does not always see
// (a full disk reported success), so it saves into memory, and the file is
// written here with every call's result checked.
size_t SDLCALL memory_write(SDL_RWops* rw, const void* data, size_t size, size_t count) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(rw->hidden.unknown.data1);
  const auto* p = static_cast<const uint8_t*>(data);
  bytes->insert(bytes->end(), p, p + size * count);
  return count;
}

Sint64 SDLCALL memory_size(SDL_RWops* rw) {
  return static_cast<Sint64>(static_cast<std::vector<uint8_t>*>(rw->hidden.unknown.data1)->size());
}

// Only "where am I" is answered: the saver never moves back.
Sint64 SDLCALL memory_seek(SDL_RWops* rw, Sint64 offset, int whence) {
  if (offset != 0 || whence != RW_SEEK_CUR) return SDL_SetError("a PNG being saved can't seek");
  return memory_size(rw);
}

size_t SDLCALL memory_read(SDL_RWops*, void*, size_t, size_t) { return 0; }

int SDLCALL memory_close(SDL_RWops* rw) {
  SDL_FreeRW(rw);
  return 0;
}

bool save_png_bytes(SDL_Surface* s, std::vector<uint8_t>& bytes) {
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return false;
  rw->size = memory_size;
  rw->seek = memory_seek;
  rw->read = memory_read;
  rw->write = memory_write;
  rw->close = memory_close;
  rw->hidden.unknown.data1 = &bytes;
  return IMG_SavePNG_RW(s, rw, 1) == 0;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    SDL_SetError("can't open %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  const uint8_t* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SDL_SetError("can't write %s: %s", path.c_str(), n < 0 ? std::strerror(errno) : "nothing written");
      ::close(fd);
      return false;
    }
    at += n;
    left -= static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    SDL_SetError("can't write %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

bool cook_texture_encode_png(int32_t width, int32_t height, std::span<const uint8_t> pixels,
                             std::vector<uint8_t>& bytes) {
  bytes.clear();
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
  const bool saved = save_png_bytes(s, bytes);
  SDL_FreeSurface(s);
  if (!saved) bytes.clear();
  return saved;
}

bool cook_texture_write_png_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  return write_file(path, bytes);
}

bool cook_texture_write_png(const std::string& path, int32_t width, int32_t height, std::span<const uint8_t> pixels) {
  std::vector<uint8_t> bytes;
  return cook_texture_encode_png(width, height, pixels, bytes) && write_file(path, bytes);
}

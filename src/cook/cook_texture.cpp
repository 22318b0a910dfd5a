#include "src/cook/cook_texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "src/cook/bc1.h"
#include "src/cook/bc7.h"

void cook_init_encoders() {
  static std::once_flag once;
  std::call_once(once, [] {
    bc_init_bc1(0);
    bc_init_bc7();
    // SDL_image's decoders are loaded here, before any worker thread starts.
    IMG_Init(IMG_INIT_PNG);
  });
}

namespace {

// The import writes every picture of the data folder as a PNG. A few bytes of
// another format's header can make a decoder claim gigabytes (a 29-byte BMP
// asked for a 3.4 GB surface), so the cook decodes PNGs only and checks the
// stated size before any pixel is allocated.
constexpr uint32_t kMaxPictureSide = 8192;

bool check_png_header(const std::string& path, std::string& error) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned char head[24] = {};
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (!rw) {
    error = "can't load " + path + ": " + SDL_GetError();
    return false;
  }
  const size_t got = SDL_RWread(rw, head, 1, sizeof head);
  if (got < sizeof head || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
    SDL_RWclose(rw);
    error = "can't load " + path + ": not a PNG picture";
    return false;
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
    const Sint64 length = (Sint64{chunk[0]} << 24) | (Sint64{chunk[1]} << 16) | (Sint64{chunk[2]} << 8) | chunk[3];
    if (length > size - pos - 12) break;
    if (std::memcmp(chunk + 4, "IEND", 4) == 0) {
      whole = true;
      break;
    }
    pos += 12 + length;
  }
  SDL_RWclose(rw);
  if (!whole) {
    error = "can't load " + path + ": the PNG is cut short";
    return false;
  }
  const auto be32 = [&](int at) {
    return (uint32_t{head[at]} << 24) | (uint32_t{head[at + 1]} << 16) | (uint32_t{head[at + 2]} << 8) | head[at + 3];
  };
  const uint32_t w = be32(16), h = be32(20);
  if (w > kMaxPictureSide || h > kMaxPictureSide) {
    error = "can't load " + path + ": the picture is " + std::to_string(w) + " x " + std::to_string(h) +
            " pixels, more than " + std::to_string(kMaxPictureSide) + " on a side";
    return false;
  }
  return true;
}

}  // namespace

bool cook_load_picture(const std::string& path, CookPicture& picture, std::string& error) {
  if (!check_png_header(path, error)) return false;
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) {
    error = "can't load " + path + ": " + SDL_GetError();
    return false;
  }
  // A decoder may hand back a picture without pixels; nothing can be cut into
  // blocks or halved into mips from it.
  if (loaded->w <= 0 || loaded->h <= 0) {
    SDL_FreeSurface(loaded);
    error = "can't load " + path + ": the picture has no pixels";
    return false;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) {
    error = "can't load " + path + ": " + SDL_GetError();
    return false;
  }
  picture.width = rgba->w;
  picture.height = rgba->h;
  const size_t row = static_cast<size_t>(rgba->w) * 4;
  picture.rgba.resize(row * static_cast<size_t>(rgba->h));
  if (SDL_MUSTLOCK(rgba)) SDL_LockSurface(rgba);
  const uint8_t* src = static_cast<const uint8_t*>(rgba->pixels);
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(picture.rgba.data() + row * static_cast<size_t>(y), src + static_cast<size_t>(rgba->pitch) * y, row);
  if (SDL_MUSTLOCK(rgba)) SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return true;
}

int32_t cook_choose_format(const CookPicture& picture, const std::string_view* format, int32_t record_width,
                           int32_t record_height) {
  bool opaque = true;
  for (size_t i = 3; i < picture.rgba.size() && opaque; i += 4) opaque = picture.rgba[i] == 255;
  if (opaque) return COOK_FORMAT_BC1;
  if (format && (*format == "DXT1" || *format == "DXT5") && record_width == picture.width)
    return record_height == picture.height ? COOK_FORMAT_BC3 : COOK_FORMAT_BC7;
  return COOK_FORMAT_BC7;
}

void cook_next_mip(const CookPicture& level, CookPicture& next) {
  const int w = level.width, h = level.height;
  next.width = std::max(1, w / 2);
  next.height = std::max(1, h / 2);
  next.rgba.resize(static_cast<size_t>(next.width) * static_cast<size_t>(next.height) * 4);
  auto at = [&](int x, int y) { return level.rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + x) * 4; };
  for (int y = 0; y < next.height; ++y) {
    const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
    for (int x = 0; x < next.width; ++x) {
      const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
      const uint8_t *a = at(x0, y0), *b = at(x1, y0), *c = at(x0, y1), *d = at(x1, y1);
      uint8_t* out = next.rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(next.width) + x) * 4;
      for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>((a[k] + b[k] + c[k] + d[k] + 2) >> 2);
    }
  }
}

namespace {

size_t blocks_of(int w, int h) { return static_cast<size_t>((w + 3) / 4) * static_cast<size_t>((h + 3) / 4); }

Bc7Params cook_bc7_params() {
  Bc7Params p;
  p.mode_mask = 0xFFFFFFFFu;
  p.max_partitions = 64;
  p.channel_weights[0] = 128;
  p.channel_weights[1] = 64;
  p.channel_weights[2] = 16;
  p.channel_weights[3] = 32;
  p.refine_level = 0;
  p.perceptual = true;
  p.least_squares = true;
  p.prune_partitions = true;
  p.treat_as_alpha = false;
  p.use_given_selectors = false;
  p.mode6_table_rounding = false;
  p.mode1_table_pbits = false;
  p.pbit1_error_scale = p.mode1_error_scale = p.mode5_error_scale = p.mode6_error_scale = p.mode7_error_scale =
      p.low_frequency_scale = 1.0f;
  return p;
}

void encode_level(const CookPicture& level, int32_t format, const Bc7Params& params, uint8_t* out) {
  const int w = level.width, h = level.height;
  const size_t block_size = format == COOK_FORMAT_BC1 ? 8 : 16;
  uint8_t block[64];
  for (int by = 0; by < (h + 3) / 4; ++by) {
    for (int bx = 0; bx < (w + 3) / 4; ++bx) {
      for (int j = 0; j < 4; ++j) {
        const int y = std::min(4 * by + j, h - 1);
        for (int i = 0; i < 4; ++i) {
          const int x = std::min(4 * bx + i, w - 1);
          std::memcpy(block + 4 * (4 * j + i), level.rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + x) * 4, 4);
        }
      }
      if (format == COOK_FORMAT_BC1)
        bc_encode_bc1(10, out, block, false, false, nullptr);
      else if (format == COOK_FORMAT_BC3)
        bc_encode_bc3(10, out, block);
      else
        bc_encode_bc7(out, block, params);
      out += block_size;
    }
  }
}

}  // namespace

void cook_encode_picture(const CookPicture& picture, int32_t format, bool mips, CookedTexture& result) {
  std::vector<CookPicture> levels;
  levels.push_back(picture);
  if (mips) {
    while (levels.back().width >= 2 || levels.back().height >= 2) {
      CookPicture next;
      cook_next_mip(levels.back(), next);
      levels.push_back(std::move(next));
    }
  }
  const size_t block_size = format == COOK_FORMAT_BC1 ? 8 : 16;
  size_t total = 0;
  for (const CookPicture& l : levels) total += blocks_of(l.width, l.height) * block_size;
  result.format = format;
  result.width = picture.width;
  result.height = picture.height;
  result.levels = static_cast<int32_t>(levels.size());
  result.blocks.assign(total, 0);
  const Bc7Params params = cook_bc7_params();
  uint8_t* out = result.blocks.data();
  for (const CookPicture& l : levels) {
    if (l.width > 0 && l.height > 0) encode_level(l, format, params, out);
    out += blocks_of(l.width, l.height) * block_size;
  }
}

/*
 * Turns a PNG into GPU blocks: the picture is loaded as tightly packed RGBA, its alpha and its
 * record decide the format, and each mip level is cut into 4x4 blocks and encoded. Levels are made
 * by halving the one before, and their blocks are stored end to end, largest level first. Within a
 * level, repeated blocks copy an earlier encoding. The encoder tables are shared by all threads,
 * so cook_init_encoders has to run before any encoding; the rest works on the caller's objects and
 * locals.
 */
#include "src/cook/cook_texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/picture.h"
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

bool cook_load_picture(const std::string& path, CookPicture& picture, std::string& error) {
  // The import writes every picture of the data folder as a PNG; nothing else
  // reaches a decoder.
  std::string reason;
  SDL_RWops* rw = platform_open_png(path, reason);
  if (!rw) {
    error = "can't load " + path + ": " + reason;
    return false;
  }
  // The 1 hands the stream over to SDL_image, which closes it on success and on failure, so it
  // must not be closed here.
  SDL_Surface* loaded = IMG_LoadTyped_RW(rw, 1, "PNG");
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
  // SDL names this format by its packed 32-bit value; on a little-endian machine the bytes lie in
  // memory as red, green, blue, alpha, the order CookPicture needs.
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
  // Copied row by row because a surface's pitch may be larger than its width times 4.
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(picture.rgba.data() + row * static_cast<size_t>(y), src + static_cast<size_t>(rgba->pitch) * y, row);
  if (SDL_MUSTLOCK(rgba)) SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return true;
}

// One pixel with alpha below 255 is enough to rule out BC1. BC3 then needs a DXT1 or DXT5 record
// of exactly the picture's size, and the rest become BC7. A transparent 256x256 picture with a
// DXT5 record of 128x128 is therefore BC7.
int32_t cook_choose_format(const CookPicture& picture, const std::string_view* format, int32_t record_width,
                           int32_t record_height) {
  bool opaque = true;
  for (size_t i = 3; i < picture.rgba.size() && opaque; i += 4) opaque = picture.rgba[i] == 255;
  if (opaque) return COOK_FORMAT_BC1;
  if (format && (*format == "DXT1" || *format == "DXT5") && record_width == picture.width)
    return record_height == picture.height ? COOK_FORMAT_BC3 : COOK_FORMAT_BC7;
  return COOK_FORMAT_BC7;
}

// Averages 2x2 pixels into one. A side of 1 stays 1, with the clamps reading the same row or
// column twice, and an odd side drops its last one: 5 columns become 2, made from columns 0 to 3.
// The two arguments must be different objects, as next is resized while level is still read.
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
      // The 2 rounds to nearest: 10, 11, 11 and 11 sum to 43, and 45 >> 2 is 11, where 43 >> 2
      // would be 10.
      for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>((a[k] + b[k] + c[k] + d[k] + 2) >> 2);
    }
  }
}

namespace {

// Partial blocks count as whole ones, so 5x4 pixels take 2 blocks; a zero side gives none.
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

// Copies the block's pixels row by row, repeating the last column and row where it hangs over the
// edge. In a picture 6 wide, block column 1 reads columns 4, 5, 5, 5. The picture must not be
// empty, or the clamp would yield -1.
void gather_block(const CookPicture& level, int bx, int by, uint8_t block[64]) {
  const int w = level.width, h = level.height;
  if (4 * bx + 3 < w && 4 * by + 3 < h) {
    // Inside the picture: four rows of 16 bytes.
    const uint8_t* row = level.rgba.data() + (static_cast<size_t>(4 * by) * static_cast<size_t>(w) + 4 * bx) * 4;
    for (int j = 0; j < 4; ++j, row += static_cast<size_t>(w) * 4) std::memcpy(block + 16 * j, row, 16);
    return;
  }
  for (int j = 0; j < 4; ++j) {
    const int y = std::min(4 * by + j, h - 1);
    for (int i = 0; i < 4; ++i) {
      const int x = std::min(4 * bx + i, w - 1);
      std::memcpy(block + 4 * (4 * j + i), level.rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + x) * 4,
                  4);
    }
  }
}

// Only narrows the search in encode_level, where the pixels decide, so its value never affects the
// output. The top half is returned because multiplication carries changes upwards.
uint32_t block_hash(const uint8_t block[64]) {
  uint64_t h = 0;
  for (int i = 0; i < 8; ++i) {
    uint64_t word;
    std::memcpy(&word, block + 8 * i, 8);
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  return static_cast<uint32_t>(h >> 32);
}

// Art repeats its blocks: flat runs, and the same transparent or edge block
// on row after row. The encoders are pure functions of the block, so a block
// met before in the level takes a copy of that one's encoding: the last
// block by a compare, the earlier ones through `seen`, an open-addressed
// table of the encoded blocks (hash in the high half, index + 1 in the low),
// checked against the pixels so that a hash collision never copies.
void encode_level(const CookPicture& level, int32_t format, const Bc7Params& params, uint8_t* out,
                  std::vector<uint64_t>& seen) {
  const int w = level.width, h = level.height;
  const int bw = (w + 3) / 4, bh = (h + 3) / 4;
  const size_t block_size = format == COOK_FORMAT_BC1 ? 8 : 16;
  size_t slots = 16;
  while (slots < 2 * static_cast<size_t>(bw) * static_cast<size_t>(bh)) slots *= 2;
  // Cleared for every level, since the stored indexes count blocks of this level and point into
  // its part of the output. With a power of two at least twice the block count, the mask works as
  // a modulo and a probe always meets an empty slot: 64x64 pixels are 256 blocks and get 512
  // slots.
  seen.assign(slots, 0);
  uint8_t* const first = out;
  uint8_t block[64], last[64], other[64];
  bool have_last = false;
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      gather_block(level, bx, by, block);
      if (have_last && std::memcmp(block, last, sizeof block) == 0) {
        std::memcpy(out, out - block_size, block_size);
        out += block_size;
        continue;
      }
      const uint32_t hash = block_hash(block);
      size_t slot = hash & (slots - 1);
      const uint8_t* earlier = nullptr;
      // When no match is found, the loop stops with slot at the empty place where the new block is
      // entered below.
      for (; seen[slot] != 0; slot = (slot + 1) & (slots - 1)) {
        if (static_cast<uint32_t>(seen[slot] >> 32) != hash) continue;
        const uint32_t index = static_cast<uint32_t>(seen[slot]) - 1;
        // The index counts blocks row by row, so its remainder and quotient by bw give the
        // position; the pixels are cut again from the level instead of being kept in the table.
        gather_block(level, static_cast<int>(index % static_cast<uint32_t>(bw)),
                     static_cast<int>(index / static_cast<uint32_t>(bw)), other);
        if (std::memcmp(block, other, sizeof block) == 0) {
          earlier = first + block_size * index;
          break;
        }
      }
      if (earlier) {
        std::memcpy(out, earlier, block_size);
      } else {
        if (format == COOK_FORMAT_BC1)
          bc_encode_bc1(10, out, block, false, false, nullptr);
        else if (format == COOK_FORMAT_BC3)
          bc_encode_bc3(10, out, block);
        else
          bc_encode_bc7(out, block, params);
        const uint32_t index = static_cast<uint32_t>(by) * static_cast<uint32_t>(bw) + static_cast<uint32_t>(bx);
        // Adding 1 keeps the entry nonzero even for block 0 with hash 0, which would otherwise
        // look like an empty slot.
        seen[slot] = (static_cast<uint64_t>(hash) << 32) | (index + 1);
      }
      std::memcpy(last, block, sizeof block);
      have_last = true;
      out += block_size;
    }
  }
}

}  // namespace

// The whole chain is built first so that the output is allocated once. An 8x4 picture with mips
// has levels 8x4, 4x2, 2x1 and 1x1, which take 2 + 1 + 1 + 1 blocks, or 40 bytes in BC1.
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
  std::vector<uint64_t> seen;
  for (const CookPicture& l : levels) {
    if (l.width > 0 && l.height > 0) encode_level(l, format, params, out, seen);
    out += blocks_of(l.width, l.height) * block_size;
  }
}

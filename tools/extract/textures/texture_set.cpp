/*
 * Turns a texture-set asset into RGBA pictures, all of them or none. The parser checks the magic
 * and the offset list, then takes each texture in turn: its record is read, its format, data
 * extent and share of the output budget are checked, and only then are pixels allocated and passed
 * to the decoder for that format. The budget is one running total across the set, so the order of
 * textures decides which one exceeds it. The block decoder reads without bounds checks and depends
 * on the earlier extent check; the swizzled decoders check each read.
 */
#include "tools/extract/textures/texture_set.h"

#include <array>
#include <cstdio>

namespace {

constexpr uint32_t SET_MAGIC_A = 0x80000101;
constexpr uint32_t SET_MAGIC_B = 0x80000102;
constexpr uint32_t DATA_OFFSET_MASK = 0x0FFFFFFF;  // the top 4 bits are flags the decode ignores

enum FormatCode : uint32_t {
  FORMAT_A8R8G8B8 = 0x06,
  FORMAT_P8 = 0x0B,
  FORMAT_DXT1 = 0x0C,
  FORMAT_DXT5 = 0x0F,
};

using Bytes = std::span<const uint8_t>;

// Sizes and ends are 64-bit throughout: a side of 32768 makes 2^32 bytes.
bool holds(Bytes b, uint64_t at, uint64_t length) { return at <= b.size() && length <= b.size() - at; }

// Reading 0 past the end lets callers follow offsets without testing each one; where 0 could be
// mistaken for real data, they test the size as well.
uint32_t word(Bytes b, uint64_t at) {
  if (!holds(b, at, 4)) return 0;
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

std::string texture_message(size_t j, const char* what) { return "texture " + std::to_string(j) + what; }

struct Record {
  uint64_t data = 0;
  uint32_t code = 0;
  int32_t width = 1;
  int32_t height = 1;
  int32_t levels = 0;
};

// A record wholly past the end reads as zeros, which gives format code 0 and is refused by
// decode_texture.
Record read_record(Bytes b, uint32_t at) {
  Record r;
  r.data = word(b, uint64_t{at} + 4) & DATA_OFFSET_MASK;
  const uint32_t format = word(b, uint64_t{at} + 12);
  const uint32_t size = word(b, uint64_t{at} + 16);
  r.code = (format >> 8) & 0xFF;
  r.levels = static_cast<int32_t>((format >> 16) & 0xF);
  if (size == 0) {
    // Format word 0x06780C00 gives code 0x0C, 8 levels, width 1 << 7 = 128 and height 1 << 6 = 64.
    r.width = int32_t{1} << ((format >> 20) & 0xF);
    r.height = int32_t{1} << ((format >> 24) & 0xF);
  } else {
    // Size word 0x000EF13F gives 0x13F + 1 = 320 by 0x0EF + 1 = 240. The added 1 means a side
    // can't be 0.
    r.width = static_cast<int32_t>(size & 0xFFF) + 1;
    r.height = static_cast<int32_t>((size >> 12) & 0xFFF) + 1;
  }
  return r;
}

uint64_t pixel_count(const Record& r) { return uint64_t(r.width) * uint64_t(r.height); }

// Swizzled order: bits of x and y interleaved, lowest first, while either
// side still has bits; the longer side's high bits follow alone.
struct Swizzle {
  std::vector<uint64_t> x_bits, y_bits;
};

// Spreads the low bits of value over the set bits of mask, lowest first: value 5 (101) into mask
// 10101 gives 10001, or 17. Value bits beyond the mask's are dropped.
uint64_t deposit(uint64_t value, uint64_t mask) {
  uint64_t out = 0;
  for (uint64_t bit = 1; mask != 0 && value != 0; bit <<= 1) {
    if (mask & bit) {
      if (value & 1) out |= bit;
      value >>= 1;
      mask &= ~bit;
    }
  }
  return out;
}

// Builds one table per axis, so a pixel's index is just the OR of two entries; the masks share no
// bit. For 8 x 2 the x mask is 1101 and the y mask 0010, so pixel (5, 1) is 9 | 2 = 11. A side of
// 1 gets an empty mask and adds nothing.
Swizzle make_swizzle(int32_t width, int32_t height) {
  uint64_t x_mask = 0, y_mask = 0, bit = 1;
  for (uint64_t k = 1; k < uint64_t(width) || k < uint64_t(height); k <<= 1) {
    if (k < uint64_t(width)) {
      x_mask |= bit;
      bit <<= 1;
    }
    if (k < uint64_t(height)) {
      y_mask |= bit;
      bit <<= 1;
    }
  }
  Swizzle s;
  s.x_bits.resize(static_cast<size_t>(width));
  s.y_bits.resize(static_cast<size_t>(height));
  for (int32_t x = 0; x < width; ++x) s.x_bits[static_cast<size_t>(x)] = deposit(uint64_t(x), x_mask);
  for (int32_t y = 0; y < height; ++y) s.y_bits[static_cast<size_t>(y)] = deposit(uint64_t(y), y_mask);
  return s;
}

// A non-power-of-two side lets the swizzled index reach past width x height;
// such pixels read nothing and stay (0, 0, 0, 0).
void decode_argb(Bytes b, const Record& r, std::vector<uint8_t>& out) {
  const Swizzle s = make_swizzle(r.width, r.height);
  uint8_t* p = out.data();
  for (int32_t y = 0; y < r.height; ++y) {
    for (int32_t x = 0; x < r.width; ++x, p += 4) {
      const uint64_t at = r.data + 4 * (s.x_bits[size_t(x)] | s.y_bits[size_t(y)]);
      if (!holds(b, at, 4)) continue;
      // The little-endian 0xAARRGGBB word lies in memory as blue, green, red, alpha.
      p[0] = b[at + 2];
      p[1] = b[at + 1];
      p[2] = b[at];
      p[3] = b[at + 3];
    }
  }
}

struct Palette {
  uint64_t colours = 0;  // offset of the first colour word
  uint32_t count = 0;
};

// False when any link of the chain is missing (a word past the end reads 0).
bool find_palette(Bytes b, uint32_t count, size_t j, Palette& palette) {
  // With 2 textures the offset list ends at 16; a first record at 16 leaves no room for a palette
  // list.
  if (word(b, 8) == 8 + uint64_t{4} * count) return false;
  const uint32_t record = word(b, 8 + uint64_t{4} * count + 4 * uint64_t{j});
  if (record == 0) return false;
  const uint32_t data = word(b, uint64_t{record} + 4);
  if (data == 0) return false;
  // The count is taken as stored, not compared with the file's size, so decode_p8 must check each
  // colour it fetches.
  palette.count = word(b, data);
  palette.colours = uint64_t{data} + 4;
  return palette.count != 0;
}

void decode_p8(Bytes b, const Record& r, const Palette& palette, std::vector<uint8_t>& out) {
  const Swizzle s = make_swizzle(r.width, r.height);
  uint8_t* p = out.data();
  for (int32_t y = 0; y < r.height; ++y) {
    for (int32_t x = 0; x < r.width; ++x, p += 4) {
      const uint64_t at = r.data + (s.x_bits[size_t(x)] | s.y_bits[size_t(y)]);
      // An index past the palette leaves the pixel at the zeros it was allocated with, transparent
      // black.
      if (!holds(b, at, 1) || b[at] >= palette.count) continue;
      const uint64_t colour_at = palette.colours + 4 * uint64_t{b[at]};
      if (!holds(b, colour_at, 4)) continue;
      const uint32_t c = word(b, colour_at);
      p[0] = uint8_t(c >> 16);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c);
      p[3] = uint8_t(c >> 24);
    }
  }
}

using Colour = std::array<uint8_t, 4>;

// Truncating expansion, not bit replication: 5-bit 1 is 8, 16 is 131.
Colour expand_565(uint16_t c) {
  return {uint8_t(((c >> 11) & 0x1F) * 255 / 31), uint8_t(((c >> 5) & 0x3F) * 255 / 63), uint8_t((c & 0x1F) * 255 / 31),
          255};
}

std::array<Colour, 4> colour_table(const uint8_t* block, bool four_colour) {
  const uint16_t c0 = uint16_t(block[0] | block[1] << 8);
  const uint16_t c1 = uint16_t(block[2] | block[3] << 8);
  std::array<Colour, 4> t{expand_565(c0), expand_565(c1), Colour{}, Colour{}};
  // DXT5 blocks use four colours whatever the order of the endpoints; in DXT1 the raw 16-bit
  // comparison selects the mode. Endpoint channels 255 and 0 give 170 and 85 with four colours, or
  // 127 and a fully transparent black with three.
  four_colour = four_colour || c0 > c1;
  for (int ch = 0; ch < 3; ++ch) {
    const int a = t[0][ch], z = t[1][ch];
    if (four_colour) {
      t[2][ch] = uint8_t((2 * a + z) / 3);
      t[3][ch] = uint8_t((a + 2 * z) / 3);
    } else {
      t[2][ch] = uint8_t((a + z) / 2);
    }
  }
  t[2][3] = 255;
  t[3][3] = four_colour ? 255 : 0;
  return t;
}

std::array<uint8_t, 8> alpha_table(const uint8_t* block) {
  const int a0 = block[0], a1 = block[1];
  std::array<uint8_t, 8> t{uint8_t(a0), uint8_t(a1), 0, 0, 0, 0, 0, 0};
  // The order of the endpoints picks the ramp. 255 then 0 gives six steps between them, from 218
  // down to 36; 0 then 255 gives 51, 102, 153, 204 and then fixed 0 and 255. Equal endpoints take
  // the second branch.
  if (a0 > a1) {
    for (int k = 2; k < 8; ++k) t[k] = uint8_t(((8 - k) * a0 + (k - 1) * a1) / 7);
  } else {
    for (int k = 2; k < 6; ++k) t[k] = uint8_t(((6 - k) * a0 + (k - 1) * a1) / 5);
    t[6] = 0;
    t[7] = 255;
  }
  return t;
}

// Partial blocks are stored whole, so sides round up: 5 x 5 takes 2 x 2 blocks, 32 bytes as DXT1
// or 64 as DXT5.
uint64_t block_bytes(const Record& r, bool dxt5) {
  return ((uint64_t(r.width) + 3) / 4) * ((uint64_t(r.height) + 3) / 4) * (dxt5 ? 16 : 8);
}

// The caller must already have checked that block_bytes bytes lie at r.data.
void decode_dxt(Bytes b, const Record& r, bool dxt5, std::vector<uint8_t>& out) {
  const int32_t blocks_x = (r.width + 3) / 4, blocks_y = (r.height + 3) / 4;
  const uint8_t* block = b.data() + r.data;
  for (int32_t by = 0; by < blocks_y; ++by) {
    for (int32_t bx = 0; bx < blocks_x; ++bx, block += dxt5 ? 16 : 8) {
      // A DXT5 block is 8 bytes of alpha followed by 8 laid out like a DXT1 block.
      const uint8_t* colour = dxt5 ? block + 8 : block;
      const std::array<Colour, 4> colours = colour_table(colour, dxt5);
      const uint32_t indices = uint32_t(colour[4] | colour[5] << 8 | colour[6] << 16 | uint32_t(colour[7]) << 24);
      std::array<uint8_t, 8> alphas{};
      uint64_t alpha_bits = 0;
      if (dxt5) {
        alphas = alpha_table(block);
        // Bytes 2 to 7 form a 48-bit little-endian number, so the highest byte is shifted in
        // first. Pixel 5 then has its alpha index in bits 15 to 17 and its colour index in bits 10
        // and 11.
        for (int i = 7; i >= 2; --i) alpha_bits = alpha_bits << 8 | block[i];
      }
      for (int row = 0; row < 4; ++row) {
        const int32_t y = 4 * by + row;
        // Blocks at the right and bottom edges may overhang the picture: at width 5 the second
        // block writes only x = 4.
        if (y >= r.height) break;
        for (int i = 0; i < 4; ++i) {
          const int32_t x = 4 * bx + i;
          if (x >= r.width) break;
          const int n = 4 * row + i;
          Colour c = colours[(indices >> (2 * n)) & 3];
          if (dxt5) c[3] = alphas[(alpha_bits >> (3 * n)) & 7];
          uint8_t* p = out.data() + (uint64_t(y) * uint64_t(r.width) + uint64_t(x)) * 4;
          p[0] = c[0];
          p[1] = c[1];
          p[2] = c[2];
          p[3] = c[3];
        }
      }
    }
  }
}

// Doubles as the list of supported formats: a code with no name here is refused before anything is
// decoded.
const char* format_name(uint32_t code) {
  switch (code) {
    case FORMAT_A8R8G8B8:
      return "A8R8G8B8";
    case FORMAT_P8:
      return "P8";
    case FORMAT_DXT1:
      return "DXT1";
    case FORMAT_DXT5:
      return "DXT5";
    default:
      return nullptr;
  }
}

// Checks texture j's data against the asset (and the set's decode budget)
// before its pixels are allocated; then decodes it.
bool decode_texture(Bytes b, uint32_t count, size_t j, uint64_t& budget_left, DecodedTexture& t, std::string& error) {
  const Record r = read_record(b, word(b, 8 + uint64_t{4} * j));
  const char* name = format_name(r.code);
  if (!name) {
    char text[64];
    std::snprintf(text, sizeof text, " has format 0x%X, not read", static_cast<unsigned>(r.code));
    error = texture_message(j, text);
    return false;
  }
  Palette palette;
  if (r.code == FORMAT_P8) {
    if (!find_palette(b, count, j, palette) || !holds(b, r.data, pixel_count(r))) {
      error = "P8 " + texture_message(j, " has no palette");
      return false;
    }
  } else {
    const uint64_t need = r.code == FORMAT_A8R8G8B8 ? pixel_count(r) * 4 : block_bytes(r, r.code == FORMAT_DXT5);
    if (!holds(b, r.data, need)) {
      error = texture_message(j, " runs past the file");
      return false;
    }
  }
  const uint64_t size = pixel_count(r) * 4;
  // A 2,200-byte asset may decode to 140,800 bytes: eight 64 x 64 pictures at 16,384 each fit, and
  // a ninth is refused even if it shares their data.
  if (size > budget_left) {
    error = texture_message(j, " is too large for its set");
    return false;
  }
  budget_left -= size;
  t.width = r.width;
  t.height = r.height;
  t.disc_levels = r.levels;
  t.format = name;
  // The zero fill matters, because the swizzled decoders skip pixels they can't read.
  t.pixels.assign(static_cast<size_t>(size), 0);
  switch (r.code) {
    case FORMAT_A8R8G8B8:
      decode_argb(b, r, t.pixels);
      break;
    case FORMAT_P8:
      decode_p8(b, r, palette, t.pixels);
      break;
    // Only the two DXT codes arrive here, as format_name has turned away the rest.
    default:
      decode_dxt(b, r, r.code == FORMAT_DXT5, t.pixels);
      break;
  }
  return true;
}

}  // namespace

std::vector<DecodedTexture> cook_texture_parse_set(std::span<const uint8_t> bytes, std::string& error) {
  const uint32_t magic = word(bytes, 0);
  if (bytes.size() < 4 || (magic != SET_MAGIC_A && magic != SET_MAGIC_B)) {
    error = "not a texture set";
    return {};
  }
  const uint32_t count = word(bytes, 4);
  // The size test separates a count that is missing from one that was read; the list itself must
  // also fit before set is sized by count.
  if (bytes.size() < 8 || count == 0 || !holds(bytes, 8, uint64_t{4} * count)) {
    error = "bad texture count";
    return {};
  }
  // The count check bounds the list by the asset: at most size / 4 entries.
  std::vector<DecodedTexture> set(count);
  uint64_t budget_left = TEXTURE_SET_BUDGET * bytes.size();
  for (size_t j = 0; j < count; ++j) {
    // One bad texture discards those already decoded; error then names the one that failed.
    if (!decode_texture(bytes, count, j, budget_left, set[j], error)) return {};
  }
  return set;
}

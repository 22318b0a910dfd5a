// The console game's texture-set assets, decoded to plain RGBA: the one
// decoder of the format, shared by the picture, text and UI families.
//
// Asset layout (unsigned 32-bit little-endian words, offsets from the
// asset's first byte):
//   0        magic 0x80000101 or 0x80000102
//   4        texture count N, at least 1
//   8        N texture record offsets
//   8 + 4N   N palette record offsets, present only when the first record
//            offset is not 8 + 4N
// Texture record (20 bytes): +4 data offset (low 28 bits), +12 format word
// (bits 8-15 format code, 16-19 level count, 20-23 log2 width, 24-27 log2
// height), +16 size word (0: sizes from the format word; else width =
// bits 0-11 + 1, height = bits 12-23 + 1). Palette record: +4 the offset of
// the palette data, a count word then 0xAARRGGBB colours.
// Pixel data: A8R8G8B8 (0x06) and P8 (0x0B) in swizzled order, DXT1 (0x0C)
// and DXT5 (0x0F) as row-major 4 x 4 blocks. Only level 0 is decoded.
//
// A word that does not lie wholly inside the asset reads as 0. Every size is
// checked before anything is allocated, and a set may decode to at most
// TEXTURE_SET_BUDGET times its own size, so a small asset that names one
// large texture many times, or states sides of 32768, can't ask for
// gigabytes. Pure: no file, no state; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A set decodes to at most this many times its asset's size. Textures that
// share no data need at most 8 (DXT1); only sets whose records name the
// same data many times come near it.
inline constexpr uint64_t TEXTURE_SET_BUDGET = 64;

struct DecodedTexture {
  int32_t width = 0;            // at least 1
  int32_t height = 0;           // at least 1
  int32_t disc_levels = 0;      // level count as stored (0 to 15); only level 0 is decoded
  std::string format;           // "A8R8G8B8", "P8", "DXT1" or "DXT5"
  std::vector<uint8_t> pixels;  // width x height x 4: rows top to bottom, red, green, blue, alpha
};

// Decodes every texture of the set, in record order. On failure the list is
// empty and error is replaced by the cause: "not a texture set", "bad
// texture count", "texture N runs past the file", "P8 texture N has no
// palette", "texture N has format 0x<code>, not read" or "texture N is too
// large for its set" (N the 0-based record number). On success error is left
// alone; callers test the list, not the text.
std::vector<DecodedTexture> cook_texture_parse_set(std::span<const uint8_t> bytes, std::string& error);

// The texture-set decoder: refusals (with the oversized and shared-data
// sets), the swizzled order, the block formats' exact tables and a check of
// the block decode against libsquish.
#include "tools/extract/textures/texture_set.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <random>

#include "tests/fixtures/texture_set_bytes.h"

namespace texture_set_test {

using fixtures::build_texture_set;
using fixtures::CODE_A8R8G8B8;
using fixtures::CODE_DXT1;
using fixtures::CODE_DXT5;
using fixtures::CODE_P8;
using fixtures::texture_format_word;
using fixtures::texture_size_word;
using fixtures::TextureSpec;

std::vector<DecodedTexture> parse(const std::vector<uint8_t>& bytes, std::string& error) {
  return cook_texture_parse_set(bytes, error);
}

void put(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TextureSpec texture(uint32_t code, uint32_t width, uint32_t height, size_t data_bytes) {
  TextureSpec t;
  t.format_word = texture_format_word(code, 0, 0);
  t.size_word = texture_size_word(width, height);
  t.data.assign(data_bytes, 0x55);
  return t;
}

TextureSpec p8(uint32_t width, uint32_t height, size_t index_bytes, std::vector<uint32_t> palette) {
  TextureSpec t = texture(CODE_P8, width, height, index_bytes);
  t.palette = std::move(palette);
  return t;
}

// A set of `count` records that all name one 256 x 256 DXT1 texture's data:
// each decodes to 256 KiB from the same 32 KiB.
std::vector<uint8_t> shared_data_set(uint32_t count) {
  std::vector<TextureSpec> textures(count, texture(CODE_DXT1, 256, 256, 0));
  textures[0].data.assign(64 * 64 * 8, 0x11);
  std::vector<uint8_t> b = build_texture_set(textures);
  const uint32_t data_at = 8 + 4 * count + 20 * count;
  for (uint32_t j = 0; j < count; ++j) put(b, 8 + 4 * count + 20 * j + 4, data_at);
  return b;
}

struct Refusal {
  const char* name;
  std::vector<uint8_t> bytes;
  std::string message;
};

TEST(TextureSetParse, RefusesWithTheCause) {
  std::vector<uint8_t> short_table =
      build_texture_set({texture(CODE_A8R8G8B8, 1, 1, 4), texture(CODE_A8R8G8B8, 1, 1, 4)});
  short_table.resize(8 + 4 * 2 - 1);
  std::vector<uint8_t> huge_count = build_texture_set({texture(CODE_A8R8G8B8, 1, 1, 4)});
  put(huge_count, 4, 0xFFFFFFFF);
  std::vector<uint8_t> no_magic = build_texture_set({texture(CODE_A8R8G8B8, 1, 1, 4)});
  no_magic[0] = 0x03;
  TextureSpec p8_no_record = p8(4, 4, 16, {0xFF0000FF});
  std::vector<uint8_t> p8_zero_record = build_texture_set({p8_no_record});
  put(p8_zero_record, 8 + 4, 0);
  // 32768 x 32768 x 4 is 2^32 bytes: 0 in 32 bits, 4 GiB in 64.
  TextureSpec giant;
  giant.format_word = texture_format_word(CODE_A8R8G8B8, 15, 15);
  giant.data.assign(60, 1);
  TextureSpec giant_p8 = giant;
  giant_p8.format_word = texture_format_word(CODE_P8, 15, 15);
  giant_p8.palette = std::vector<uint32_t>{1, 2};
  TextureSpec giant_dxt = giant;
  giant_dxt.format_word = texture_format_word(CODE_DXT5, 15, 15);
  // 64 x the asset's size holds this many 256 KiB textures, and no more.
  const std::vector<uint8_t> shared = shared_data_set(1000);
  const uint64_t fits = TEXTURE_SET_BUDGET * shared.size() / (256 * 256 * 4);
  const std::vector<Refusal> cases = {
      {"three bytes", {0x01, 0x01, 0x00}, "not a texture set"},
      {"other magic", no_magic, "not a texture set"},
      {"no count word", {0x01, 0x01, 0x00, 0x80, 0x01, 0x00, 0x00}, "bad texture count"},
      {"count 0", {0x01, 0x01, 0x00, 0x80, 0, 0, 0, 0}, "bad texture count"},
      {"table one byte short", short_table, "bad texture count"},
      {"count past any table", huge_count, "bad texture count"},
      {"second texture 0x0E", build_texture_set({texture(CODE_DXT1, 4, 4, 8), texture(0x0E, 4, 4, 8)}),
       "texture 1 has format 0xE, not read"},
      {"code 0x05", build_texture_set({texture(0x05, 1, 1, 4)}), "texture 0 has format 0x5, not read"},
      {"code 0x10", build_texture_set({texture(0x10, 1, 1, 4)}), "texture 0 has format 0x10, not read"},
      {"ARGB a byte short", build_texture_set({texture(CODE_A8R8G8B8, 4, 4, 63)}), "texture 0 runs past the file"},
      {"DXT1 a byte short", build_texture_set({texture(CODE_DXT1, 6, 6, 31)}), "texture 0 runs past the file"},
      {"DXT5 a byte short", build_texture_set({texture(CODE_DXT5, 4, 4, 15)}), "texture 0 runs past the file"},
      {"P8 without the table", build_texture_set({texture(CODE_P8, 4, 4, 16)}), "P8 texture 0 has no palette"},
      {"P8 record offset 0", build_texture_set({texture(CODE_P8, 4, 4, 16)}, true), "P8 texture 0 has no palette"},
      {"P8 palette offset 0", p8_zero_record, "P8 texture 0 has no palette"},
      {"P8 empty palette", build_texture_set({p8(4, 4, 16, {})}), "P8 texture 0 has no palette"},
      {"P8 indices short", build_texture_set({p8(4, 4, 15, {1, 2})}), "P8 texture 0 has no palette"},
      {"ARGB 32768 square", build_texture_set({giant}), "texture 0 runs past the file"},
      {"P8 32768 square", build_texture_set({giant_p8}), "P8 texture 0 has no palette"},
      {"DXT5 32768 square", build_texture_set({giant_dxt}), "texture 0 runs past the file"},
      {"records sharing one texture", shared, "texture " + std::to_string(fits) + " is too large for its set"},
  };
  for (const Refusal& c : cases) {
    std::string error = "untouched";
    EXPECT_TRUE(parse(c.bytes, error).empty()) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
}

TEST(TextureSetParse, SetsThatShareNoDataFitTheBudget) {
  std::vector<TextureSpec> textures;
  for (uint32_t k = 0; k < 40; ++k) textures.push_back(texture(CODE_DXT1, 1, 1, 8));
  textures.push_back(fixtures::random_texture(CODE_DXT1, 256, 256, 3));
  std::string error;
  const std::vector<DecodedTexture> set = parse(build_texture_set(textures), error);
  ASSERT_EQ(set.size(), textures.size()) << error;
  EXPECT_EQ(set.back().pixels.size(), 256u * 256 * 4);
}

TEST(TextureSetParse, RecordFieldsAndSmallTextures) {
  TextureSpec one = texture(CODE_A8R8G8B8, 1, 1, 0);
  one.format_word = texture_format_word(CODE_A8R8G8B8, 0, 0, 0);
  one.data = {0x10, 0x20, 0x30, 0x40};
  TextureSpec sized = texture(CODE_A8R8G8B8, 3, 2, 24);
  sized.format_word = texture_format_word(CODE_A8R8G8B8, 5, 6);  // 32 x 64, overridden by the size word
  one.offset_flags = 0xF;
  TextureSpec six = fixtures::random_texture(CODE_DXT1, 6, 6, 7);
  std::vector<uint8_t> bytes = build_texture_set({one, six, sized});
  put(bytes, 0, 0x80000102);
  std::string error;
  const std::vector<DecodedTexture> set = parse(bytes, error);
  ASSERT_EQ(set.size(), 3u) << error;
  EXPECT_EQ(set[2].width, 3);
  EXPECT_EQ(set[2].height, 2);
  EXPECT_EQ(set[0].width, 1);
  EXPECT_EQ(set[0].height, 1);
  EXPECT_EQ(set[0].disc_levels, 0);
  EXPECT_EQ(set[0].format, "A8R8G8B8");
  EXPECT_EQ(set[0].pixels, (std::vector<uint8_t>{0x30, 0x20, 0x10, 0x40}));
  EXPECT_EQ(set[1].format, "DXT1");
  EXPECT_EQ(set[1].width, 6);
  EXPECT_EQ(set[1].pixels.size(), 144u);
  EXPECT_EQ(set[1].disc_levels, 3);

  // Log-2 sides from the format word when the size word is 0.
  TextureSpec log2 = fixtures::random_texture(CODE_DXT5, 8, 2, 1);
  ASSERT_EQ(log2.size_word, 0u);
  const std::vector<DecodedTexture> from_format = parse(build_texture_set({log2}), error);
  ASSERT_EQ(from_format.size(), 1u) << error;
  EXPECT_EQ(from_format[0].width, 8);
  EXPECT_EQ(from_format[0].height, 2);
}

TEST(TextureSetParse, PaletteIndicesAndColours) {
  TextureSpec t = p8(2, 2, 4, {0x80112233, 0xFF445566});
  t.data = {0, 1, 200, 2};  // 200 and 2 lie past the two colours
  std::string error;
  const std::vector<DecodedTexture> set = parse(build_texture_set({t}), error);
  ASSERT_EQ(set.size(), 1u) << error;
  // Swizzled 2 x 2 is row-major: (0,0) 0, (1,0) 1, (0,1) 2, (1,1) 3.
  EXPECT_EQ(set[0].pixels,
            (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x80, 0x44, 0x55, 0x66, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The swizzled index of each pixel: an A8R8G8B8 texture whose word i holds i.
std::vector<int64_t> swizzled_indices(uint32_t width, uint32_t height) {
  TextureSpec t = texture(CODE_A8R8G8B8, width, height, size_t{width} * height * 4);
  for (size_t i = 0; i < size_t{width} * height; ++i) {
    t.data[4 * i] = static_cast<uint8_t>(i);
    t.data[4 * i + 1] = static_cast<uint8_t>(i >> 8);
    t.data[4 * i + 2] = static_cast<uint8_t>(i >> 16);
    t.data[4 * i + 3] = 0xA5;
  }
  std::string error;
  const std::vector<DecodedTexture> set = cook_texture_parse_set(build_texture_set({t}), error);
  std::vector<int64_t> out;
  if (set.size() != 1) return out;
  const std::vector<uint8_t>& p = set[0].pixels;
  for (size_t i = 0; i < p.size(); i += 4)
    out.push_back(p[i + 3] == 0xA5 ? int64_t{p[i + 2]} | int64_t{p[i + 1]} << 8 | int64_t{p[i]} << 16 : -1);
  return out;
}

// Morton order by the usual bit spreading, x in the even bits.
uint32_t spread(uint32_t v) {
  v &= 0xFFFF;
  v = (v | v << 8) & 0x00FF00FF;
  v = (v | v << 4) & 0x0F0F0F0F;
  v = (v | v << 2) & 0x33333333;
  v = (v | v << 1) & 0x55555555;
  return v;
}

TEST(TextureSetSwizzle, SquareSidesAreMortonOrder) {
  for (uint32_t side : {1u, 2u, 4u, 16u, 64u}) {
    const std::vector<int64_t> got = swizzled_indices(side, side);
    ASSERT_EQ(got.size(), size_t{side} * side);
    for (uint32_t y = 0; y < side; ++y)
      for (uint32_t x = 0; x < side; ++x)
        ASSERT_EQ(got[y * side + x], int64_t{spread(x) | spread(y) << 1}) << side << ": " << x << "," << y;
  }
}

TEST(TextureSetSwizzle, OblongAndOddSides) {
  // -1: the index lies past the asset, and the pixel stays (0, 0, 0, 0).
  EXPECT_EQ(swizzled_indices(8, 2), (std::vector<int64_t>{0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15}));
  EXPECT_EQ(swizzled_indices(2, 8), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(swizzled_indices(3, 3), (std::vector<int64_t>{0, 1, 4, 2, 3, 6, 8, -1, -1}));
  EXPECT_EQ(swizzled_indices(1, 1), (std::vector<int64_t>{0}));
}

std::vector<uint8_t> block_pixels(uint32_t code, std::vector<uint8_t> block) {
  TextureSpec t = texture(code, 4, 4, 0);
  t.data = std::move(block);
  std::string error;
  const std::vector<DecodedTexture> set = cook_texture_parse_set(build_texture_set({t}), error);
  return set.size() == 1 ? set[0].pixels : std::vector<uint8_t>{};
}

std::vector<uint8_t> pixel(const std::vector<uint8_t>& p, int n) {
  return std::vector<uint8_t>(p.begin() + 4 * n, p.begin() + 4 * n + 4);
}

TEST(TextureSetBlocks, ExactTables) {
  // Red and blue endpoints; indices 0, 1, 2, 3 on pixels 0 to 3.
  const std::vector<uint8_t> four = block_pixels(CODE_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0});
  EXPECT_EQ(pixel(four, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(four, 1), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(four, 2), (std::vector<uint8_t>{170, 0, 85, 255}));
  EXPECT_EQ(pixel(four, 3), (std::vector<uint8_t>{85, 0, 170, 255}));
  // c0 < c1: three colours and transparent black.
  const std::vector<uint8_t> three = block_pixels(CODE_DXT1, {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0});
  EXPECT_EQ(pixel(three, 2), (std::vector<uint8_t>{127, 0, 127, 255}));
  EXPECT_EQ(pixel(three, 3), (std::vector<uint8_t>{0, 0, 0, 0}));
  // Truncating expansion: red 1 -> 8, red 16 -> 131, green 1 -> 4, green 32 -> 129.
  const uint16_t c0 = 1 << 11 | 1 << 5, c1 = 16 << 11 | 32 << 5;
  const std::vector<uint8_t> expand =
      block_pixels(CODE_DXT1, {uint8_t(c1), uint8_t(c1 >> 8), uint8_t(c0), uint8_t(c0 >> 8), 0x04, 0, 0, 0});
  EXPECT_EQ(pixel(expand, 0), (std::vector<uint8_t>{131, 129, 0, 255}));
  EXPECT_EQ(pixel(expand, 1), (std::vector<uint8_t>{8, 4, 0, 255}));
  // c0 == c1 decodes three-colour in DXT1, four-colour in DXT5.
  const std::vector<uint8_t> same = {0x00, 0xF8, 0x00, 0xF8, 0xC0, 0, 0, 0};
  EXPECT_EQ(pixel(block_pixels(CODE_DXT1, same), 3), (std::vector<uint8_t>{0, 0, 0, 0}));
  std::vector<uint8_t> dxt5 = {255, 0, 0, 0x04, 0, 0, 0, 0};  // pixel 3: alpha index 2
  dxt5.insert(dxt5.end(), same.begin(), same.end());
  EXPECT_EQ(pixel(block_pixels(CODE_DXT5, dxt5), 3), (std::vector<uint8_t>{255, 0, 0, 218}));
}

// Alpha indices 0..7 on pixels 0..7 (3 bits each).
std::vector<uint8_t> alpha_row(uint8_t a0, uint8_t a1) {
  uint64_t bits = 0;
  for (uint64_t k = 0; k < 8; ++k) bits |= k << (3 * k);
  std::vector<uint8_t> block = {a0, a1};
  for (int i = 0; i < 6; ++i) block.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  block.insert(block.end(), {0, 0, 0, 0, 0, 0, 0, 0});
  const std::vector<uint8_t> p = block_pixels(CODE_DXT5, block);
  std::vector<uint8_t> alphas;
  for (int n = 0; n < 8; ++n) alphas.push_back(p[4 * n + 3]);
  return alphas;
}

TEST(TextureSetBlocks, AlphaTables) {
  EXPECT_EQ(alpha_row(255, 0), (std::vector<uint8_t>{255, 0, 218, 182, 145, 109, 72, 36}));
  EXPECT_EQ(alpha_row(0, 255), (std::vector<uint8_t>{0, 255, 51, 102, 153, 204, 0, 255}));
}

TEST(TextureSetBlocks, PartialBlocksKeepTheirCorner) {
  TextureSpec t = texture(CODE_DXT1, 2, 2, 0);
  t.data = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00};
  t.data[4] = 0x01 << 2;  // pixel (1, 0) uses colour 1
  std::string error;
  const std::vector<DecodedTexture> set = cook_texture_parse_set(build_texture_set({t}), error);
  ASSERT_EQ(set.size(), 1u) << error;
  EXPECT_EQ(set[0].pixels, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
}

enum class Endpoints { GREATER, EQUAL, LESS };

// 10^4 random blocks in one texture, each compared with libsquish's decode:
// alpha exactly, colour within 1 (libsquish widens channels by replicating
// bits, the decoder by truncation).
void compare_with_squish(uint32_t code, Endpoints order, uint32_t seed) {
  constexpr uint32_t BLOCKS_X = 100, BLOCKS_Y = 100;
  const size_t size = code == CODE_DXT5 ? 16 : 8;
  std::mt19937 rng(seed);
  std::vector<uint8_t> data(BLOCKS_X * BLOCKS_Y * size);
  for (uint8_t& v : data) v = static_cast<uint8_t>(rng());
  for (size_t b = 0; b < BLOCKS_X * BLOCKS_Y; ++b) {
    uint8_t* colour = data.data() + b * size + (size - 8);
    uint16_t c0 = uint16_t(colour[0] | colour[1] << 8), c1 = uint16_t(colour[2] | colour[3] << 8);
    if (order == Endpoints::EQUAL) c1 = c0;
    if ((order == Endpoints::GREATER && c0 < c1) || (order == Endpoints::LESS && c0 > c1)) std::swap(c0, c1);
    if (order == Endpoints::GREATER && c0 == c1) c0 = uint16_t(c0 | 1), c1 = uint16_t(c1 & ~1);
    if (order == Endpoints::LESS && c0 == c1) c0 = uint16_t(c0 & ~1), c1 = uint16_t(c1 | 1);
    colour[0] = uint8_t(c0), colour[1] = uint8_t(c0 >> 8), colour[2] = uint8_t(c1), colour[3] = uint8_t(c1 >> 8);
  }
  TextureSpec t = texture(code, BLOCKS_X * 4, BLOCKS_Y * 4, 0);
  t.data = data;
  std::string error;
  const std::vector<DecodedTexture> set = cook_texture_parse_set(build_texture_set({t}), error);
  ASSERT_EQ(set.size(), 1u) << error;
  const int flags = code == CODE_DXT5 ? squish::kDxt5 : squish::kDxt1;
  int mismatches = 0;
  for (uint32_t by = 0; by < BLOCKS_Y; ++by) {
    for (uint32_t bx = 0; bx < BLOCKS_X; ++bx) {
      uint8_t peer[64];
      squish::Decompress(peer, data.data() + (by * BLOCKS_X + bx) * size, flags);
      for (int n = 0; n < 16; ++n) {
        const size_t x = bx * 4 + n % 4, y = by * 4 + n / 4;
        const uint8_t* ours = set[0].pixels.data() + (y * BLOCKS_X * 4 + x) * 4;
        bool same = ours[3] == peer[4 * n + 3];
        for (int ch = 0; ch < 3; ++ch) same = same && std::abs(int{ours[ch]} - int{peer[4 * n + ch]}) <= 1;
        if (peer[4 * n + 3] == 0 && code == CODE_DXT1) same = same && ours[0] == 0 && ours[1] == 0 && ours[2] == 0;
        if (!same && ++mismatches < 5) ADD_FAILURE() << "block " << bx << "," << by << " pixel " << n;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(TextureSetBlocks, MatchLibsquish) {
  compare_with_squish(CODE_DXT1, Endpoints::GREATER, 1);
  compare_with_squish(CODE_DXT1, Endpoints::EQUAL, 2);
  compare_with_squish(CODE_DXT1, Endpoints::LESS, 3);
  compare_with_squish(CODE_DXT5, Endpoints::GREATER, 4);
  compare_with_squish(CODE_DXT5, Endpoints::LESS, 5);
}

}  // namespace texture_set_test

/*
 * Checks the BC1, BC3 and BC7 block encoders at three depths: their lookup tables, single internal
 * steps, and whole blocks. Typically a 4x4 block is cut from a generated picture, encoded and
 * decoded, then held against its source, another decoder or a scalar reference; two tests compare
 * digests of the encoded bytes instead. The BC1 tables are shared global state that depends on an
 * approximation mode. The suite builds them for mode 0 before its first test, and a test that
 * switches modes must put mode 0 back, since later encodes read the same tables. Random input
 * comes from fixed seeds, so a failure repeats with the same block number.
 */
#include <gtest/gtest.h>
#include <squish.h>

#include <array>
#include <cstring>
#include <iterator>
#include <limits>

#include "src/cook/bc1.h"
#include "src/cook/bc1_internal.h"
#include "src/cook/bc1_tables.h"
#include "src/cook/bc7.h"
#include "src/cook/bc7_internal.h"
#include "src/cook/bc7_tables.h"
#include "tests/cook/bc_test_util.h"

namespace {

class BcEncoder : public ::testing::Test {
 protected:
  // Runs once for the whole suite, not before each test, so table changes made by one test stay
  // visible to the next.
  static void SetUpTestSuite() {
    bc_init_bc1(0);
    bc_init_bc7();
  }
};

// Endpoints are little-endian 5:6:5 words, so bytes 01 00 read as 1. Their order carries meaning
// in BC1: c0 above c1 selects the four-colour palette, otherwise the block has three colours and a
// transparent black.
uint16_t c0_of(const uint8_t* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }
uint16_t c1_of(const uint8_t* b) { return static_cast<uint16_t>(b[2] | (b[3] << 8)); }
// Two bits per pixel with pixel 0 in the lowest pair, so 0x55555555 means that all 16 pixels use
// code 1.
uint32_t codes_of(const uint8_t* b) {
  return static_cast<uint32_t>(b[4]) | (static_cast<uint32_t>(b[5]) << 8) | (static_cast<uint32_t>(b[6]) << 16) |
         (static_cast<uint32_t>(b[7]) << 24);
}

// Numbers below n from a linear congruential sequence.
struct Below {
  uint32_t s;
  uint32_t operator()(uint32_t n) {
    s = s * 1664525u + 1013904223u;
    // The low bits of such a sequence repeat after short periods, so the bottom eight are dropped
    // before the remainder. The bound n must not be zero.
    return (s >> 8) % n;
  }
};

enum class Fmt { BC1, BC3, BC7 };

// Returns the decoded picture in the layout of the source, so the two can be compared directly.
// Block counts round up, and pixels that a border block decodes beyond the picture are thrown
// away.
std::vector<uint8_t> round_trip(const TestPicture& pic, Fmt fmt) {
  std::vector<uint8_t> out(pic.rgba.size());
  Bc7Params params;
  for (int by = 0; by < (pic.height + 3) / 4; ++by)
    for (int bx = 0; bx < (pic.width + 3) / 4; ++bx) {
      uint8_t block[64], enc[16], dec[64];
      picture_block(pic, bx, by, block);
      if (fmt == Fmt::BC1) {
        bc_encode_bc1(10, enc, block, false, false, nullptr);
        // Filled first so that any byte the decoder leaves alone holds the source value instead of
        // uninitialised memory.
        std::memcpy(dec, block, 64);
        bc1_decode_block(enc, dec, false, 0);
      } else if (fmt == Fmt::BC3) {
        bc_encode_bc3(10, enc, block);
        bc3_decode_block(enc, dec, 0);
      } else {
        bc_encode_bc7(enc, block, params);
        test_bc7_decode(enc, dec);
      }
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          const int x = bx * 4 + i, y = by * 4 + j;
          if (x < pic.width && y < pic.height)
            std::memcpy(out.data() + (static_cast<size_t>(y) * pic.width + x) * 4, dec + 4 * (4 * j + i), 4);
        }
    }
  return out;
}

}  // namespace

TEST_F(BcEncoder, MatchTablesAndOrderingTables) {
  EXPECT_EQ(bc1_match5[0].lo, 0);
  EXPECT_EQ(bc1_match5[0].hi, 0);
  EXPECT_EQ(bc1_match5[0].err, 0);
  EXPECT_EQ(bc1_match5[255].lo, 31);
  EXPECT_EQ(bc1_match5[255].hi, 31);
  EXPECT_EQ(bc1_match5[255].err, 0);
  // Every target is within a few steps, penalty included.
  for (int t = 0; t < 256; ++t) EXPECT_LE(bc1_match6[t].err, 3) << t;

  // Each row splits the 16 pixels into four counts. The row numbers are pinned along with the
  // contents, because the index table checked below stores row numbers.
  const uint8_t first[5][4] = {{0, 8, 2, 6}, {4, 3, 9, 0}, {4, 8, 1, 3}, {12, 0, 3, 1}, {11, 3, 2, 0}};
  for (int r = 0; r < 5; ++r) EXPECT_EQ(0, std::memcmp(bc1_orderings4[r], first[r], 4)) << r;
  EXPECT_EQ(bc1_orderings4[15][0], 16);
  EXPECT_EQ(bc1_orderings4[700][1], 16);
  EXPECT_EQ(bc1_orderings4[753][2], 16);
  EXPECT_EQ(bc1_orderings4[515][3], 16);
  const uint8_t last[4] = {0, 1, 5, 10};
  EXPECT_EQ(0, std::memcmp(bc1_orderings4[968], last, 4));
  EXPECT_EQ(bc1_orderings3[12][0], 16);
  EXPECT_EQ(bc1_orderings3[89][1], 16);
  EXPECT_EQ(bc1_orderings3[15][2], 16);
  // Each count vector once, every non-degenerate one reachable through the index.
  for (int r = 0; r < BC1_ORDERINGS4; ++r) {
    const uint8_t* k = bc1_orderings4[r];
    ASSERT_EQ(k[0] + k[1] + k[2] + k[3], 16);
    // A count of 16 does not fit the four bits it has in the index key: {16, 0, 0, 0} would give
    // 0x10, which is the key of {0, 1, 0, 15}. Such rows are therefore left out of the lookup
    // check.
    const bool degenerate = k[0] == 16 || k[1] == 16 || k[2] == 16 || k[3] == 16;
    // The fourth count is implied by the sum, so three make the key: row 0, {0, 8, 2, 6}, gives
    // 0x280. Getting r back also proves that no two of these rows are equal, as they would share
    // one slot. For a degenerate row the least-squares system has no unique solution, and its
    // matrix entries must be zero.
    if (!degenerate)
      EXPECT_EQ(bc1_ordering4_index[k[0] | (k[1] << 4) | (k[2] << 8)], r);
    else
      for (int j = 0; j < 3; ++j) EXPECT_EQ(bc1_ls_matrix4[r][j], 0.0f);
  }
  EXPECT_EQ(bc1_ordering4_index[0xFFF], 0);  // counts above 16: no row
  for (int r = 0; r < BC1_ORDERINGS3; ++r) {
    const uint8_t* k = bc1_orderings3[r];
    ASSERT_EQ(k[0] + k[1] + k[2], 16);
    // With three counts two are enough for the key, since the third is 16 minus their sum.
    if (k[0] != 16 && k[1] != 16 && k[2] != 16) {
      EXPECT_EQ(bc1_ordering3_index[k[0] | (k[1] << 4)], r);
    }
  }
  EXPECT_EQ(bc1_candidates4[0][0], 202);
  EXPECT_EQ(bc1_candidates3[0][0], 12);
}

TEST_F(BcEncoder, MatchTablesOfEveryApproximationMode) {
  for (int mode = 0; mode < 4; ++mode) {
    // Rebuilds the shared match tables for this mode, so they must be read before the next pass of
    // the loop.
    bc_init_bc1(mode);
    for (int t = 0; t < 256; ++t) {
      const Bc1Match& m5 = bc1_match5[t];
      const Bc1Match& m6 = bc1_match6[t];
      // In modes 0 and 3 a pair is charged 3% of the distance between its expanded endpoints, in
      // whole numbers. Endpoints 0 and 255 cost 765 / 100 = 7, while a distance of 33 or less
      // costs nothing. The table's error must equal the interpolation error plus this charge.
      const int pen5 = (mode == 0 || mode == 3) ? 3 * std::abs(bc1_expand5(m5.lo) - bc1_expand5(m5.hi)) / 100 : 0;
      const int pen6 = (mode == 0 || mode == 3) ? 3 * std::abs(bc1_expand6(m6.lo) - bc1_expand6(m6.hi)) / 100 : 0;
      EXPECT_EQ(m5.err, std::abs(t - bc1_interp_third(m5.lo, m5.hi, 5, mode)) + pen5) << mode << " " << t;
      EXPECT_EQ(m6.err, std::abs(t - bc1_interp_third(m6.lo, m6.hi, 6, mode)) + pen6) << mode << " " << t;
      const Bc1Match& h5 = bc1_match5_half[t];
      // Only a bound is checked here: the stored error may be larger than the real distance, never
      // smaller.
      EXPECT_LE(std::abs(t - bc1_interp_half(h5.lo, h5.hi, 5, mode)), h5.err);
    }
    // The palette the decoder builds uses the same arithmetic.
    uint8_t pal[16];
    // Pure red against pure blue. The first word is the larger, so the palette has four colours,
    // and bytes 8 and 10 are the red and blue of entry 2, the mix nearer to the first endpoint.
    bc1_decode_palette(0xF800, 0x001F, mode, pal);
    EXPECT_EQ(pal[8], bc1_interp_third(31, 0, 5, mode));
    EXPECT_EQ(pal[10], bc1_interp_third(0, 31, 5, mode));
  }
  // Later tests encode with whatever tables are in place and expect those of mode 0.
  bc_init_bc1(0);
}

TEST_F(BcEncoder, Bc7Tables) {
  // The row holds w*w, w*(1-w), (1-w)*(1-w) and w for the second 2-bit index, whose weight is w =
  // 21/64 = 0.328125. Its square is 0.107666.
  EXPECT_NEAR(bc7_ls_rows2[1][0], 0.107666, 1e-6);
  EXPECT_NEAR(bc7_ls_rows2[1][1], 0.220459, 1e-6);
  EXPECT_NEAR(bc7_ls_rows2[1][2], 0.451416, 1e-6);
  EXPECT_NEAR(bc7_ls_rows2[1][3], 0.328125, 1e-6);
  // The first subscript is the p-bit, and each entry is the midpoint between neighbouring values
  // that share it. With p-bit 0 the six-bit codes 0, 2 and 4 expand to 0, 8 and 16, giving 4 and
  // 12; with p-bit 1 they expand to 4, 12 and 20, giving 8 and 16.
  EXPECT_FLOAT_EQ(bc7_mid_5p[0][0], 4.0f / 255.0f);
  EXPECT_FLOAT_EQ(bc7_mid_5p[1][0], 8.0f / 255.0f);
  EXPECT_FLOAT_EQ(bc7_mid_5p[0][1], 12.0f / 255.0f);
  EXPECT_FLOAT_EQ(bc7_mid_5p[1][1], 16.0f / 255.0f);
  // A value that a mode 1 solid pair reproduces: expand7 of an even code.
  EXPECT_EQ(bc7_solid_table_mode1[0][bc7_expand(40, 7)].err, 0);
  EXPECT_EQ(bc7_solid_table_mode1[0][0].err, 0);
}

TEST_F(BcEncoder, SolidBlocksFromTheMatchTables) {
  uint8_t block[64], out[8];
  std::memset(block, 0, 64);
  for (int i = 0; i < 16; ++i) block[4 * i + 3] = 255;
  bc_encode_bc1(10, out, block, false, false, nullptr);
  // Black matches the pair 0/0 exactly, but equal endpoints would mean a three-colour block. So c0
  // is raised by one blue step and every pixel takes code 1, which is c1, still pure black.
  EXPECT_EQ(c0_of(out), 1);
  EXPECT_EQ(c1_of(out), 0);
  EXPECT_EQ(codes_of(out), 0x55555555u);

  std::memset(block, 255, 64);
  bc_encode_bc1(10, out, block, false, false, nullptr);
  EXPECT_EQ(c0_of(out), 0xFFFF);
  // White can't be raised any further, so c1 is lowered by one instead and every pixel takes code
  // 0, the untouched c0.
  EXPECT_EQ(c1_of(out), 0xFFFE);
  EXPECT_EQ(codes_of(out), 0u);

  // Every solid grey decodes to the colour its match entries promise.
  for (int v = 0; v < 256; v += 5) {
    for (int i = 0; i < 16; ++i) {
      // The channels get three different targets, for example 100, 155 and 50 for v = 100, so a
      // mix-up between the 5-bit and 6-bit tables or between channels would show.
      block[4 * i] = static_cast<uint8_t>(v);
      block[4 * i + 1] = static_cast<uint8_t>(255 - v);
      block[4 * i + 2] = static_cast<uint8_t>(v / 2);
    }
    bc_encode_bc1(10, out, block, false, false, nullptr);
    EXPECT_GT(c0_of(out), c1_of(out));
    uint8_t dec[64];
    bc1_decode_block(out, dec, true, 0);
    // The stored error may include the endpoint distance penalty, so the decoded error is at most
    // that value rather than equal to it.
    EXPECT_LE(std::abs(dec[0] - v), bc1_match5[v].err);
    EXPECT_LE(std::abs(dec[1] - (255 - v)), bc1_match6[255 - v].err);
    EXPECT_LE(std::abs(dec[2] - v / 2), bc1_match5[v / 2].err);
  }
}

TEST_F(BcEncoder, Level10IsAlwaysFourColourAndIgnoresAlpha) {
  const TestPicture pic = make_test_picture("noise", 32, 32, 7);
  for (int b = 0; b < 64; ++b) {
    uint8_t block[64], out[8], out2[8];
    picture_block(pic, b % 8, b / 8, block);
    bc_encode_bc1(10, out, block, false, false, nullptr);
    EXPECT_GT(c0_of(out), c1_of(out));
    // Alpha now runs from 0 to 240 across the block while the colours stay, so any change in the
    // eight bytes can come from alpha alone.
    for (int i = 0; i < 16; ++i) block[4 * i + 3] = static_cast<uint8_t>(i * 16);
    bc_encode_bc1(10, out2, block, false, false, nullptr);
    EXPECT_EQ(0, std::memcmp(out, out2, 8));
  }
}

TEST_F(BcEncoder, EveryLevelAndOptionGivesADecodableBlock) {
  const TestPicture pic = make_test_picture("gradient", 16, 16, 3);
  uint8_t block[64];
  picture_block(pic, 1, 1, block);
  block[0] = block[1] = block[2] = 0;  // one black pixel for the transparent-black path
  for (uint32_t level = 0; level <= 21; ++level)
    for (int opt = 0; opt < 4; ++opt) {
      uint8_t out[8], dec[64];
      // The two low bits of opt switch the two options separately, so each level is tried under
      // all four combinations.
      bc_encode_bc1(level, out, block, opt & 1, opt & 2, nullptr);
      bc1_decode_block(out, dec, true, 0);
      std::vector<uint8_t> a(block, block + 64), b(dec, dec + 64);
      EXPECT_GT(psnr(a, b, false), 20.0) << level << " " << opt;
      // With both options off no block may fall into the three-colour form, whatever the level.
      if (!(opt & 1) && !(opt & 2)) {
        EXPECT_GT(c0_of(out), c1_of(out)) << level;
      }
    }
  // Levels above 19 behave like level 5.
  uint8_t a[8], b[8];
  bc_encode_bc1(5, a, block, true, false, nullptr);
  bc_encode_bc1(25, b, block, true, false, nullptr);
  EXPECT_EQ(0, std::memcmp(a, b, 8));
}

TEST_F(BcEncoder, Bc3ConstantAlphaAndDecodersAgreeWithLibsquish) {
  const TestPicture pic = make_test_picture("alpha_ramp", 32, 32, 1);
  for (int b = 0; b < 64; ++b) {
    uint8_t block[64], out[16], ours[64], theirs[64];
    picture_block(pic, b % 8, b / 8, block);
    bc_encode_bc3(10, out, block);
    EXPECT_TRUE(bc3_decode_block(out, ours, 0));
    squish::Decompress(theirs, out, squish::kDxt5);
    EXPECT_EQ(0, std::memcmp(ours, theirs, 64)) << b;
    // Reuses the same buffer: a BC1 block fills just its first 8 bytes, and those are all that the
    // two decoders are given.
    bc_encode_bc1(10, out, block, false, false, nullptr);
    bc1_decode_block(out, ours, true, 0);
    squish::Decompress(theirs, out, squish::kDxt1);
    EXPECT_EQ(0, std::memcmp(ours, theirs, 64)) << b;
  }
  // Arbitrary blocks, 3-colour ones included (BC3 keeps its colour block 4-colour).
  uint32_t s = 99;
  for (int n = 0; n < 2000; ++n) {
    uint8_t blk[16], ours[64], theirs[64];
    for (auto& x : blk) {
      s = s * 1664525u + 1013904223u;
      x = static_cast<uint8_t>(s >> 24);
    }
    bc1_decode_block(blk + 8, ours, true, 0);
    squish::Decompress(theirs, blk + 8, squish::kDxt1);
    ASSERT_EQ(0, std::memcmp(ours, theirs, 64)) << n;
    // Swapping both byte pairs puts the larger endpoint first, which means four colours under
    // either reading of the block. Equal endpoints can't be put in that order, so the next line
    // skips them.
    if (c0_of(blk + 8) <= c1_of(blk + 8)) std::swap(blk[8], blk[10]), std::swap(blk[9], blk[11]);
    if (c0_of(blk + 8) == c1_of(blk + 8)) continue;
    bc3_decode_block(blk, ours, 0);
    squish::Decompress(theirs, blk, squish::kDxt5);
    ASSERT_EQ(0, std::memcmp(ours, theirs, 64)) << n;
  }
  uint8_t block[64], out[16];
  for (int i = 0; i < 16; ++i) {
    block[4 * i] = static_cast<uint8_t>(i * 10);
    block[4 * i + 1] = 30;
    block[4 * i + 2] = 200;
    block[4 * i + 3] = 77;
  }
  bc_encode_bc3(10, out, block);
  // A constant alpha of 77 is stored as two equal endpoints with all index bits zero, so bytes 2
  // to 7 must be zero as well.
  EXPECT_EQ(out[0], 77);
  EXPECT_EQ(out[1], 77);
  for (int k = 2; k < 8; ++k) EXPECT_EQ(out[k], 0);
}

TEST_F(BcEncoder, PsnrFloors) {
  struct Case {
    const char* kind;
    Fmt fmt;
    double floor;
  };
  // Floors are in decibels and depend on the picture. Noise gets the lowest ones because the
  // colours of such a block don't lie along the few lines that its endpoints can describe.
  const Case cases[] = {{"gradient", Fmt::BC1, 38.0},  {"smooth", Fmt::BC1, 25.0},     {"edges", Fmt::BC1, 22.0},
                        {"noise", Fmt::BC1, 12.0},     {"alpha_ramp", Fmt::BC3, 36.0}, {"gradient", Fmt::BC7, 40.0},
                        {"smooth", Fmt::BC7, 31.0},    {"edges", Fmt::BC7, 30.0},      {"noise", Fmt::BC7, 14.0},
                        {"alpha_ramp", Fmt::BC7, 40.0}};
  for (const Case& c : cases) {
    // Neither side is a multiple of four: 61 = 15 * 4 + 1 and 37 = 9 * 4 + 1. The 16 by 10 blocks
    // therefore include a right column and a bottom row with a single line of real pixels.
    const TestPicture pic = make_test_picture(c.kind, 61, 37, 5);
    const std::vector<uint8_t> dec = round_trip(pic, c.fmt);
    const double p = psnr(pic.rgba, dec, true);
    EXPECT_GT(p, c.floor) << c.kind << " " << static_cast<int>(c.fmt);
    std::printf("%-10s fmt %d psnr %.2f\n", c.kind, static_cast<int>(c.fmt), p);
  }
}

TEST_F(BcEncoder, Bc7ModeChoices) {
  Bc7Params params;
  uint8_t block[64], out[16], dec[64];
  // Opaque, no partitions allowed: always mode 6.
  const TestPicture pic = make_test_picture("edges", 16, 16, 2);
  picture_block(pic, 1, 0, block);
  params.max_partitions = 0;
  EXPECT_FALSE(bc_encode_bc7(out, block, params));
  // A BC7 block starts with its mode number in unary: as many zero bits as the number, then a one.
  // Mode 6 thus leaves 0x40 in the low seven bits.
  EXPECT_EQ(out[0] & 0x7F, 0x40);
  params.max_partitions = 64;
  // Two flat halves: mode 1 beats mode 6 only by a strictly lower error; either decodes near.
  for (int i = 0; i < 16; ++i) {
    const bool right = (i & 3) >= 2;
    block[4 * i] = right ? 200 : 10;
    block[4 * i + 1] = right ? 30 : 180;
    block[4 * i + 2] = right ? 90 : 60;
    block[4 * i + 3] = 255;
  }
  bc_encode_bc7(out, block, params);
  test_bc7_decode(out, dec);
  for (int i = 0; i < 64; ++i) EXPECT_LE(std::abs(dec[i] - block[i]), 2) << i;
  // Constant alpha below 255 with colour variation: mode 5 gives equal alpha endpoints.
  for (int i = 0; i < 16; ++i) {
    block[4 * i] = static_cast<uint8_t>(i * 16);
    block[4 * i + 1] = static_cast<uint8_t>(255 - i * 16);
    block[4 * i + 2] = 40;
    block[4 * i + 3] = 100;
  }
  // The result tells which path was taken: true here, where alpha is below 255, and false for the
  // opaque block above.
  EXPECT_TRUE(bc_encode_bc7(out, block, params));
  test_bc7_decode(out, dec);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(dec[4 * i + 3], 100, 1);
  // Five zeros and a one mark mode 5. It stores alpha endpoints in full 8 bits, so 100 must come
  // back exactly. Another mode may be chosen, and then the tolerance of one above is all that is
  // asked.
  if ((out[0] & 0x3F) == 0x20) {  // mode 5: alpha endpoints at bits 50..65
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dec[4 * i + 3], 100);
  }
  // Opaque mode 6 endpoints decode with alpha 254 or 255.
  params.max_partitions = 0;
  const TestPicture noise = make_test_picture("noise", 8, 8, 11);
  for (int b = 0; b < 4; ++b) {
    picture_block(noise, b % 2, b / 2, block);
    bc_encode_bc7(out, block, params);
    test_bc7_decode(out, dec);
    // An opaque endpoint has the 7-bit alpha code 127 plus a p-bit shared with its colour
    // channels. If colour prefers p-bit 0, alpha decodes to 254, otherwise to 255.
    for (int i = 0; i < 16; ++i) EXPECT_GE(dec[4 * i + 3], 254);
  }
}

namespace {

// The encoder's own measure of a decoded block against its source (alpha only
// where the path counts it).
uint64_t bc7_block_error(const uint8_t* src, const uint8_t* dec, const Bc7Params& params, bool alpha) {
  uint64_t w[4];
  if (params.perceptual) {
    // The weights are cut to whole numbers after scaling. The setting {128, 64, 16, 32} used below
    // becomes 512, 103, 18 and 128 for luma, red difference, blue difference and alpha.
    w[0] = static_cast<uint64_t>(static_cast<float>(params.channel_weights[0]) * 4.0f);
    w[1] = static_cast<uint64_t>(static_cast<float>(params.channel_weights[1]) * 4.0f * 0.40322658f);
    w[2] = static_cast<uint64_t>(static_cast<float>(params.channel_weights[2]) * 4.0f * 0.29042318f);
    w[3] = params.channel_weights[3] * 4ull;
  } else {
    for (int c = 0; c < 4; ++c) w[c] = params.channel_weights[c];
  }
  uint64_t total = 0;
  for (int i = 0; i < 16; ++i) {
    const uint8_t* p = src + 4 * i;
    const uint8_t* c = dec + 4 * i;
    int64_t d[3];
    if (params.perceptual) {
      // The luma factors add up to 512, and the shifts by 8 leave each difference in half steps. A
      // grey that is off by 1 gives 2 in luma and 0 in both chroma terms. The shift rounds
      // negative values down, so -100 becomes -1 while +100 becomes 0.
      const int yc = 109 * c[0] + 366 * c[1] + 37 * c[2], yp = 109 * p[0] + 366 * p[1] + 37 * p[2];
      d[0] = (yc - yp) >> 8;
      d[1] = (512 * (c[0] - p[0]) + yp - yc) >> 8;
      d[2] = (512 * (c[2] - p[2]) + yp - yc) >> 8;
    } else {
      for (int k = 0; k < 3; ++k) d[k] = c[k] - p[k];
    }
    for (int k = 0; k < 3; ++k) total += w[k] * static_cast<uint64_t>(d[k] * d[k]);
    if (alpha) total += w[3] * static_cast<uint64_t>((c[3] - p[3]) * (c[3] - p[3]));
  }
  return total;
}

// Reads a field that may cross byte borders, lowest bit first. Position 7 with length 7 takes the
// top bit of byte 0 and the low six bits of byte 1.
uint32_t bits_at(const uint8_t* b, int pos, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>((b[(pos + i) >> 3] >> ((pos + i) & 7)) & 1) << i;
  return v;
}

// Tells whether a 7-bit code is one of the 64 reached by scaling a 6-bit value up with rounding: 0
// gives 0, 1 gives 2, 32 gives 65 and 63 gives 127. Code 1, for instance, is not among them.
bool in_nearest_8p_set(int code) {
  for (int k = 0; k < 64; ++k)
    if ((127 * k + 31) / 63 == code) return true;
  return false;
}

}  // namespace

TEST_F(BcEncoder, Bc7Level2NeverWorseThanLevel1) {
  struct Weights {
    bool perceptual;
    uint32_t w[4];
  };
  const Weights settings[] = {{false, {1, 1, 1, 1}}, {true, {128, 64, 16, 32}}};
  for (const Weights& s : settings) {
    Bc7Params p1, p2;
    // The two parameter sets must differ in the refine level alone, or the comparison would
    // measure something else.
    p1.perceptual = p2.perceptual = s.perceptual;
    std::memcpy(p1.channel_weights, s.w, sizeof(s.w));
    std::memcpy(p2.channel_weights, s.w, sizeof(s.w));
    p1.refine_level = 1;
    p2.refine_level = 2;
    int better = 0, blocks = 0;
    for (const char* kind : {"gradient", "noise", "edges", "alpha_ramp", "smooth"}) {
      const TestPicture pic = make_test_picture(kind, 32, 32, 7);
      for (int b = 0; b < 64; ++b, ++blocks) {
        uint8_t block[64], e1[16], e2[16], d1[64], d2[64];
        picture_block(pic, b % 8, b / 8, block);
        const bool alpha = bc_encode_bc7(e1, block, p1);
        bc_encode_bc7(e2, block, p2);
        test_bc7_decode(e1, d1);
        test_bc7_decode(e2, d2);
        // Both results are judged by the same measure and the same alpha choice, taken from the
        // level 1 call, so that the errors can be compared.
        const uint64_t err1 = bc7_block_error(block, d1, p1, alpha);
        const uint64_t err2 = bc7_block_error(block, d2, p2, alpha);
        // Mode errors are compared as 32-bit floats, which may round large perceptual sums together.
        EXPECT_LE(err2, s.perceptual ? err1 + err1 / 1000000 : err1) << kind << " block " << b;
        better += err2 < err1;
      }
    }
    // Never being worse would also hold if level 2 did nothing. Of the 320 blocks more than 320 /
    // 50 = 6 must be strictly better, so at least seven.
    EXPECT_GT(better, blocks / 50) << "perceptual " << s.perceptual;
  }
}

TEST_F(BcEncoder, Bc7Mode6TableRounding) {
  Bc7Params params;
  params.mode6_table_rounding = true;
  uint8_t ql[4], qh[4], pb[2];
  // Codes come from the nearest table at the value's 11-bit position.
  const float lo[4] = {0.1f, 0.5f, 0.73f, 0.2f}, hi[4] = {0.9f, 0.61f, 0.95f, 0.8f};
  bc7_quantize_endpoints(6, true, lo, hi, params, ql, qh, pb);
  for (int c = 0; c < 4; ++c) {
    // The position is the value scaled to 0..2047 and rounded: 0.1 becomes 204.7 + 0.5, cut to
    // 205. The chosen p-bit picks the column, and low and high endpoints each have their own.
    EXPECT_EQ(ql[c], bc7_nearest_8p[static_cast<int>(lo[c] * 2047.0f + 0.5f)][pb[0]]) << c;
    EXPECT_EQ(qh[c], bc7_nearest_8p[static_cast<int>(hi[c] * 2047.0f + 0.5f)][pb[1]]) << c;
  }
  // Two close values that share a code are pulled apart: up below the middle, down above it.
  const float near_lo[4] = {0.3f, 0.8f, 0.5f, 1.0f}, near_hi[4] = {0.3005f, 0.8005f, 0.5f, 1.0f};
  bc7_quantize_endpoints(6, false, near_lo, near_hi, params, ql, qh, pb);
  EXPECT_EQ(qh[0], ql[0] + 1);
  EXPECT_EQ(ql[1] + 1, qh[1]);
  // These two confirm that the pairs lie on different sides of the middle code, 64, so both
  // directions of the separation were really tried.
  EXPECT_LT(ql[0], 64);
  EXPECT_GT(qh[1], 64);
  EXPECT_EQ(ql[2], qh[2]);  // equal values stay equal
  EXPECT_EQ(ql[3], 127);
  EXPECT_EQ(qh[3], 127);

  // Whole blocks in mode 6: every endpoint code is a table code, or one step off for a separated pair.
  int off_table_without = 0;
  for (const char* kind : {"gradient", "noise", "smooth", "alpha_ramp"}) {
    const TestPicture pic = make_test_picture(kind, 24, 24, 3);
    // Indexed by the option itself: q[0] is the quality without table rounding and q[1] the
    // quality with it.
    double q[2];
    for (const bool table : {false, true}) {
      Bc7Params p;
      p.mode6_table_rounding = table;
      // The mask holds one bit per mode, so this leaves mode 6 as the sole choice, and the bit
      // positions read below are valid for each block.
      p.mode_mask = 1u << 6;
      p.max_partitions = 0;
      std::vector<uint8_t> dec(pic.rgba.size());
      for (int b = 0; b < 36; ++b) {
        uint8_t block[64], enc[16], d[64];
        picture_block(pic, b % 6, b / 6, block);
        bc_encode_bc7(enc, block, p);
        ASSERT_EQ(enc[0] & 0x7F, 0x40);
        for (int c = 0; c < 4; ++c) {
          // After the seven mode bits, mode 6 stores two 7-bit endpoints per channel: red at bits
          // 7 and 14, green at 21 and 28, and so on.
          const int a = static_cast<int>(bits_at(enc, 7 + 14 * c, 7));
          const int z = static_cast<int>(bits_at(enc, 14 + 14 * c, 7));
          if (table) {
            const bool both = in_nearest_8p_set(a) && in_nearest_8p_set(z);
            // A separated pair has moved one end off the table by a single step, so one member is
            // enough. The test is symmetric because an encoder may swap the endpoints to keep the
            // first pixel's index in its shorter field.
            const bool separated = std::abs(a - z) == 1 && (in_nearest_8p_set(a) || in_nearest_8p_set(z));
            EXPECT_TRUE(both || separated) << kind << " block " << b << " comp " << c << ": " << a << " " << z;
          } else {
            off_table_without += !in_nearest_8p_set(a) + !in_nearest_8p_set(z);
          }
        }
        test_bc7_decode(enc, d);
        for (int j = 0; j < 4; ++j)
          for (int i = 0; i < 4; ++i)
            std::memcpy(dec.data() + ((static_cast<size_t>(b / 6) * 4 + j) * 24 + (b % 6) * 4 + i) * 4,
                        d + 4 * (4 * j + i), 4);
      }
      q[table] = psnr(pic.rgba, dec, true);
    }
    EXPECT_GT(q[1], q[0] - 1.0) << kind;
    EXPECT_GT(q[1], 12.0) << kind;
  }
  // Shows that the check above has force: without the option some codes do fall outside the table.
  EXPECT_GT(off_table_without, 0);
}

TEST_F(BcEncoder, Bc7Mode1TablePbits) {
  // The largest component (100) sits on the p-bit 0 grid, the five others (50) on the p-bit 1 grid:
  // the summed error picks p-bit 1, the largest component p-bit 0.
  const float lo[4] = {50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1.0f};
  const float hi[4] = {100 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1.0f};
  Bc7Params params;
  uint8_t ql[4], qh[4], pb[2];
  bc7_quantize_endpoints(1, false, lo, hi, params, ql, qh, pb);
  // 50 is the 7-bit code 25 = 2 * 12 + 1, so five components fit p-bit 1 exactly and outvote the
  // one at 100. With the option on, 100 alone decides: its code is 50 = 2 * 25 + 0, which needs
  // p-bit 0.
  EXPECT_EQ(pb[0], 1);
  EXPECT_EQ(bc7_expand(2 * ql[1] + 1, 7), 50);
  params.mode1_table_pbits = true;
  bc7_quantize_endpoints(1, false, lo, hi, params, ql, qh, pb);
  EXPECT_EQ(pb[0], 0);
  EXPECT_EQ(pb[1], 0);
  EXPECT_EQ(bc7_expand(2 * qh[0], 7), 100);
  // The p-bit 1 error scale still weighs in: a heavy scale keeps p-bit 0 where p-bit 1 fits better.
  const float lo1[4] = {0.0f, 0.0f, 0.0f, 1.0f}, hi1[4] = {101.6f / 255.0f, 0.0f, 0.0f, 1.0f};
  // The option is still on, so the largest value, 101.6, decides. P-bit 1 offers code 51, which
  // expands to 102 and is 0.4 away; p-bit 0 offers code 50, which is 100 and 1.6 away. The scale
  // set below multiplies the p-bit 1 error until p-bit 0 wins.
  bc7_quantize_endpoints(1, false, lo1, hi1, params, ql, qh, pb);
  EXPECT_EQ(pb[0], 1);
  params.pbit1_error_scale = 1e9f;
  bc7_quantize_endpoints(1, false, lo1, hi1, params, ql, qh, pb);
  EXPECT_EQ(pb[0], 0);

  // Whole pictures still encode near the default.
  for (const char* kind : {"gradient", "edges", "smooth"}) {
    const TestPicture pic = make_test_picture(kind, 24, 24, 4);
    double q[2];
    for (int opt = 0; opt < 2; ++opt) {
      Bc7Params p;
      p.mode1_table_pbits = opt == 1;
      std::vector<uint8_t> dec(pic.rgba.size());
      for (int b = 0; b < 36; ++b) {
        uint8_t block[64], enc[16], d[64];
        picture_block(pic, b % 6, b / 6, block);
        bc_encode_bc7(enc, block, p);
        test_bc7_decode(enc, d);
        for (int j = 0; j < 4; ++j)
          for (int i = 0; i < 4; ++i)
            std::memcpy(dec.data() + ((static_cast<size_t>(b / 6) * 4 + j) * 24 + (b % 6) * 4 + i) * 4,
                        d + 4 * (4 * j + i), 4);
      }
      q[opt] = psnr(pic.rgba, dec, true);
    }
    EXPECT_GT(q[1], q[0] - 1.0) << kind;
  }
}

// Digests of the encoder's bytes at every level and option, recorded from the
// straightforward per-pixel encoder: any speed-up must reproduce them exactly.
// The blocks mix the test pictures with blocks of one to four colours, where
// the by-colour evaluation and the skipped repeat candidates matter most.
TEST_F(BcEncoder, EveryLevelKeepsItsRecordedBytes) {
  std::vector<std::array<uint8_t, 64>> blocks;
  for (const char* kind : {"gradient", "noise", "edges", "alpha_ramp", "smooth"}) {
    const TestPicture pic = make_test_picture(kind, 32, 16, 11);
    for (int b = 0; b < 32; ++b) {
      std::array<uint8_t, 64> blk;
      picture_block(pic, b % 8, b / 8, blk.data());
      blocks.push_back(blk);
    }
  }
  // The digests depend on the exact sequence of draws. Adding, dropping or reordering a call to
  // next() changes the later blocks and with them the recorded values, even if the encoder is
  // untouched.
  uint32_t s = 12345;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  };
  for (int n = 0; n < 160; ++n) {
    uint8_t pal[4][4];
    for (auto& c : pal)
      for (auto& x : c) x = static_cast<uint8_t>(next());
    if (n % 5 == 0) pal[0][0] = pal[0][1] = pal[0][2] = 0;  // a black colour for transparent black
    const uint32_t colours = 1 + n % 4;
    std::array<uint8_t, 64> blk;
    for (int i = 0; i < 16; ++i) std::memcpy(blk.data() + 4 * i, pal[next() % colours], 4);
    blocks.push_back(blk);
  }
  // One digest per level from 0 to 20. The last equals the one at index 5, because level 20 is
  // past the top level and behaves like level 5.
  const uint64_t expected[21] = {
      0x0d87fc9abd931a40ull, 0x4774be05a05cac4aull, 0x5d3c19fcade76ef0ull, 0xaa25b83a82f6df6aull, 0x426a47f757c43601ull,
      0x5929e5f8b84eda76ull, 0x4de668949f756a75ull, 0x1615513599d04567ull, 0x2a60be11204ed3c8ull, 0xb6a5c8a5292caa0eull,
      0x08941c2a6cbbbfafull, 0xe1ad5e3c8abd56ddull, 0x26cac2b222a4b6d0ull, 0xd30ee5556fd999fcull, 0x967add940087d065ull,
      0x3ac6e243bac12bf1ull, 0x6a4eae60c833b536ull, 0x5ef93197041a1ef7ull, 0xff7b58db2727200eull, 0x37c79a41a41a8a3dull,
      0x5929e5f8b84eda76ull};
  for (uint32_t level = 0; level <= 20; ++level) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const uint8_t* p, int n) {
      // Exclusive-or followed by a wrapping multiply makes the digest depend on the order of the
      // bytes as well as their values, so the calls to mix must stay in this order.
      for (int i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    for (size_t b = 0; b < blocks.size(); ++b) {
      uint8_t out[16];
      for (int opt = 0; opt < 4; ++opt) {
        bc_encode_bc1(level, out, blocks[b].data(), opt & 1, opt & 2, nullptr);
        mix(out, 8);
      }
      uint8_t forced[16];
      // Since 7 leaves 3 when divided by 4, the pattern counts down: block 0 gets 0, 3, 2, 1 and
      // repeats. Each value from 0 to 3 occurs four times, and the block number shifts the start.
      for (int i = 0; i < 16; ++i) forced[i] = static_cast<uint8_t>((b + i * 7) % 4);
      bc_encode_bc1(level, out, blocks[b].data(), false, false, forced);
      mix(out, 8);
      bc_encode_bc3(level, out, blocks[b].data());
      mix(out, 16);
    }
    EXPECT_EQ(h, expected[level]) << level;
  }
}

// The encoder's SSE2 endpoint steps against their scalar reference.
TEST_F(BcEncoder, Sse2EndpointStepsMatchTheScalarOnes) {
  uint32_t s = 777;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return s;
  };
  // Values where scalar and vector code most easily part: comparisons with a NaN, infinities,
  // signed zeros, numbers beyond the range, and exact rounding midpoints from the encoder's own
  // tables.
  const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           -4.0f,
                           4.0f,
                           -0.0f,
                           0.0f,
                           1.0f,
                           bc1_mid5[7],
                           bc1_mid6[40],
                           31.5f / 31.0f,
                           -1e-30f};
  for (int n = 0; n < 20000; ++n) {
    float lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
      const uint32_t r = next();
      if (r % 7 == 0)
        lo[c] = special[(r >> 8) % std::size(special)];
      else
        lo[c] = (static_cast<float>(r >> 8) / 16777216.0f) * 2.5f - 0.75f;
      // In every third round hi repeats lo, special values included, to reach the case of equal
      // endpoints. Otherwise lo, when not special, covers -0.75 to 1.75 and hi covers -6 to 6, so
      // clamping is exercised on both sides.
      hi[c] = (n % 3 == 0) ? lo[c] : (static_cast<float>(next() >> 8) / 16777216.0f) * 12.0f - 6.0f;
    }
    Bc1Endpoints a{}, b{};
    bc1_quantize_endpoints(lo, hi, a);
    bc1_quantize_endpoints_sse2(lo, hi, b);
    ASSERT_TRUE(a == b) << n << " " << lo[0] << " " << lo[1] << " " << lo[2];
  }
  const TestPicture pic = make_test_picture("noise", 16, 16, 9);
  for (int blk = 0; blk < 16; ++blk) {
    uint8_t block[64];
    picture_block(pic, blk % 4, blk / 4, block);
    // Copies the upper two pixel rows over the lower two, so odd blocks hold each pixel at least
    // twice.
    if (blk % 2) std::memcpy(block + 32, block, 32);  // repeated pixels
    Bc1Stats st;
    bc1_block_stats(block, st);
    Bc1Endpoints ep{};
    bc1_initial_endpoints(block, st, 0, ep);
    Bc1Sorted sorted;
    // The steps build on one another: statistics, first endpoints, then the pixel order along
    // them. Both versions read the same sorted data, so a mismatch below can only come from the
    // endpoint step.
    bc1_sort_along(block, ep, sorted);
    for (int row = 0; row < BC1_ORDERINGS4; ++row) {
      Bc1Endpoints a{}, b{};
      bc1_ordering4_endpoints(sorted, st, row, a);
      bc1_ordering4_endpoints_sse2(sorted, st, row, b);
      ASSERT_TRUE(a == b) << blk << " " << row;
    }
  }
}

// The encoder sorts pixels along the endpoints by colour where no two
// colours project alike; blocks and endpoints with ties take the pixel sort.
TEST_F(BcEncoder, SortByColourMatchesThePixelSort) {
  Below next{31337};
  for (int n = 0; n < 3000; ++n) {
    uint8_t pal[6][4], block[64];
    for (auto& c : pal)
      for (auto& x : c) x = static_cast<uint8_t>(next(4) * 85);  // few levels: many ties
    const uint32_t colours = 1 + next(6);
    for (int i = 0; i < 16; ++i) std::memcpy(block + 4 * i, pal[next(colours)], 4);
    Bc1Endpoints ep{};
    for (int c = 0; c < 3; ++c) {
      ep.lo[c] = static_cast<int>(next(c == 1 ? 64 : 32));
      // A third of the draws give a channel equal endpoints, which removes it from the direction.
      // When this happens to all three channels, every pixel projects to the same point and the
      // whole order rests on the tie rule.
      ep.hi[c] = next(3) == 0 ? ep.lo[c] : static_cast<int>(next(c == 1 ? 64 : 32));
    }
    Bc1Sorted a, b;
    bc1_sort_along(block, ep, a);
    bc1_sort_along_by_colour(block, ep, b);
    // The order itself must agree, not just the sums, so ties have to be broken in the same way by
    // both sorts.
    ASSERT_EQ(0, std::memcmp(a.order, b.order, 16)) << n;
    ASSERT_EQ(0, std::memcmp(a.prefix, b.prefix, sizeof a.prefix)) << n;
    ASSERT_EQ(0, std::memcmp(a.total, b.total, sizeof a.total)) << n;
  }
}

// The BC3 entry points' SSE2 alpha block against the scalar BC4 encoder.
TEST_F(BcEncoder, Sse2AlphaBlockMatchesTheScalarOne) {
  uint32_t s = 555;
  for (int n = 0; n < 5000; ++n) {
    uint8_t block[64], a[8], b[8];
    const int spread = 1 + n % 256;
    for (auto& x : block) {
      s = s * 1664525u + 1013904223u;
      // Every seventh block is constant at 255. In the others the spread grows from 1 to 256 and
      // the offset is 0, 40 or 80; sums above 255 wrap, so 335 becomes 79 and a block may hold
      // both very high and very low values.
      x = static_cast<uint8_t>(n % 7 == 0 ? 255 : (s >> 8) % spread + (n % 3) * 40);
    }
    // The scalar encoder takes alpha as samples four bytes apart, starting at the fourth byte,
    // while the SSE2 one is given whole pixels.
    bc4_encode_fast(a, block + 3, 4);
    bc4_encode_alpha_sse2(b, block);
    ASSERT_EQ(0, std::memcmp(a, b, 8)) << n;
  }
}

// BC3 bytes recorded before the BC3 path's speed work: the benchmark's "edges"
// blocks as they are (opaque) and again under alpha patterns that reach each
// case of the alpha block (constant at 0, 255 and between, two levels, ramps,
// noise, a narrow range, one odd sample), at level 10 over every block and
// at every level over a sample. The fast paths must reproduce them exactly.
TEST_F(BcEncoder, Bc3EdgesKeepTheirRecordedBytes) {
  const TestPicture pic = make_test_picture("edges", 128, 128, 3);
  std::vector<std::array<uint8_t, 64>> blocks;
  for (int by = 0; by < 32; ++by)
    for (int bx = 0; bx < 32; ++bx) {
      std::array<uint8_t, 64> b;
      picture_block(pic, bx, by, b.data());
      blocks.push_back(b);
    }
  uint32_t s = 4242;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  };
  // Fixed before the loop, which appends to the same vector; testing against the live size would
  // never end.
  const size_t opaque = blocks.size();
  for (size_t n = 0; n < opaque; ++n) {
    // A copy, not a reference: the push_back at the end of the pass may move the vector's storage.
    std::array<uint8_t, 64> b = blocks[n];
    // Both values are drawn for each block, even in cases that use neither, so the sequence does
    // not depend on which case is taken.
    const uint32_t lo = next() & 255, hi = next() & 255;
    for (int i = 0; i < 16; ++i) {
      uint8_t& a = b[4 * i + 3];
      switch (n % 8) {
        case 0:
          a = 0;
          break;
        case 1:
          a = static_cast<uint8_t>(lo);
          break;
        case 2:
          a = (b[4 * i] > 128) ? 255 : 0;
          break;  // follows the colour edge
        case 3:
          a = static_cast<uint8_t>(i * 17);
          break;
        case 4:
          a = static_cast<uint8_t>(lo + (hi - lo) * i / 15);
          break;
        case 5:
          a = static_cast<uint8_t>(next());
          break;
        case 6:
          a = static_cast<uint8_t>(100 + next() % 4);
          break;
        default:
          a = i == 5 ? static_cast<uint8_t>(hi) : 255;
          break;
      }
    }
    blocks.push_back(b);
  }
  // Hashes the BC3 output of each step-th block, starting with block 0. A step of 1 covers all
  // 2048 blocks, opaque and patterned.
  auto digest = [&](uint32_t level, size_t step) {
    uint64_t h = 1469598103934665603ull;
    for (size_t b = 0; b < blocks.size(); b += step) {
      uint8_t out[16];
      bc_encode_bc3(level, out, blocks[b].data());
      for (uint8_t x : out) h = (h ^ x) * 1099511628211ull;
    }
    return h;
  };
  EXPECT_EQ(digest(10, 1), 0xb1cb42be190db6beull);
  const uint64_t expected[21] = {
      0xa7265bd60f52cef8ull, 0xa21c7488a12b413aull, 0x85279638eebe330cull, 0x85279638eebe330cull, 0x85279638eebe330cull,
      0x85279638eebe330cull, 0x85279638eebe330cull, 0xf2535821535005f7ull, 0x5785a1fe0f07926aull, 0x217e607e1de0d670ull,
      0x6a6b3dbffa8fcb50ull, 0xbdc28dc6da811f30ull, 0xbdc28dc6da811f30ull, 0x5e3ab5816b6df3f4ull, 0x5e3ab5816b6df3f4ull,
      0xc062265a3e140e5cull, 0x2675bf7aa3c75323ull, 0xa4b4c9591c36d903ull, 0xa4b4c9591c36d903ull, 0x2675bf7aa3c75323ull,
      0x85279638eebe330cull};
  // A step of 13 visits 158 of the 2048 blocks. As 13 shares no factor with 8, the sample still
  // reaches all eight alpha patterns.
  for (uint32_t level = 0; level <= 20; ++level) EXPECT_EQ(digest(level, 13), expected[level]) << level;
}

// The encoder's SSE2 by-colour evaluation against its scalar reference and
// the per-pixel evaluation: blocks of 1 to 16 colours (one to four groups of
// lanes), endpoints anywhere (equal, reversed, at the ends of their
// ranges), limits that stop early, under every approximation mode.
TEST_F(BcEncoder, WideColourEvaluationMatchesTheScalarOnes) {
  Below next{2024};
  for (int32_t mode = 0; mode < 4; ++mode) {
    bc_init_bc1(mode);
    for (int n = 0; n < 4000; ++n) {
      uint8_t pal[16][4], block[64];
      for (auto& c : pal)
        for (auto& x : c) x = static_cast<uint8_t>(next(5) == 0 ? 255 * next(2) : next(256));
      const uint32_t colours = 1 + n % 16;
      // The leading pixels use each palette entry once and the rest pick at random, so no entry
      // goes unused and the block sizes cover one to four groups of lanes.
      for (int i = 0; i < 16; ++i)
        std::memcpy(block + 4 * i, pal[i < static_cast<int>(colours) ? i : next(colours)], 4);
      Bc1Endpoints ep{};
      for (int c = 0; c < 3; ++c) {
        const int top = c == 1 ? 63 : 31;
        const uint32_t r = next(8);
        // One draw in eight pins the endpoint to 0 and one in eight to the top of its range, 31 or
        // 63 for green. A quarter of the high ends then repeat the low one.
        ep.lo[c] = r == 0 ? 0 : r == 1 ? top : static_cast<int>(next(top + 1));
        ep.hi[c] = next(4) == 0 ? ep.lo[c] : static_cast<int>(next(top + 1));
      }
      uint8_t ref[16], a[16], b[16];
      // The per-pixel evaluation runs without a limit, so its result is the true error that the
      // two by-colour versions are measured against.
      const uint32_t full = bc1_evaluate4(block, ep, 0, nullptr, 0xFFFFFFFFu, ref);
      // Two rounds in three use a limit between 1 and full + 2, so it can fall below, on or just
      // above the true error.
      const uint32_t limit = n % 3 == 0 ? 0xFFFFFFFFu : next(full + 2) + 1;
      const uint32_t ea = bc1_evaluate4_by_colour(block, ep, limit, a, true);
      const uint32_t eb = bc1_evaluate4_by_colour(block, ep, limit, b, false);
      // Below the limit the error and the codes must be exact. At or above it an evaluation may
      // stop early with a partial sum, so the result need only reach the limit and the codes are
      // not compared.
      if (full < limit) {
        ASSERT_EQ(ea, full) << mode << " " << n;
        ASSERT_EQ(eb, full) << mode << " " << n;
        ASSERT_EQ(0, std::memcmp(a, ref, 16)) << mode << " " << n;
        ASSERT_EQ(0, std::memcmp(b, ref, 16)) << mode << " " << n;
      } else {
        ASSERT_GE(ea, limit) << mode << " " << n;
        ASSERT_GE(eb, limit) << mode << " " << n;
      }
    }
  }
  bc_init_bc1(0);
}

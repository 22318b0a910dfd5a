#include <gtest/gtest.h>
#include <squish.h>

#include <cstring>

#include "src/cook/bc1.h"
#include "src/cook/bc1_tables.h"
#include "src/cook/bc7.h"
#include "src/cook/bc7_tables.h"
#include "tests/cook/bc_test_util.h"

namespace {

class BcEncoder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bc_init_bc1(0);
    bc_init_bc7();
  }
};

uint16_t c0_of(const uint8_t* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }
uint16_t c1_of(const uint8_t* b) { return static_cast<uint16_t>(b[2] | (b[3] << 8)); }
uint32_t codes_of(const uint8_t* b) {
  return static_cast<uint32_t>(b[4]) | (static_cast<uint32_t>(b[5]) << 8) | (static_cast<uint32_t>(b[6]) << 16) |
         (static_cast<uint32_t>(b[7]) << 24);
}

enum class Fmt { BC1, BC3, BC7 };

std::vector<uint8_t> round_trip(const TestPicture& pic, Fmt fmt) {
  std::vector<uint8_t> out(pic.rgba.size());
  Bc7Params params;
  for (int by = 0; by < (pic.height + 3) / 4; ++by)
    for (int bx = 0; bx < (pic.width + 3) / 4; ++bx) {
      uint8_t block[64], enc[16], dec[64];
      picture_block(pic, bx, by, block);
      if (fmt == Fmt::BC1) {
        bc_encode_bc1(10, enc, block, false, false, nullptr);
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
    const bool degenerate = k[0] == 16 || k[1] == 16 || k[2] == 16 || k[3] == 16;
    if (!degenerate) EXPECT_EQ(bc1_ordering4_index[k[0] | (k[1] << 4) | (k[2] << 8)], r);
    else
      for (int j = 0; j < 3; ++j) EXPECT_EQ(bc1_ls_matrix4[r][j], 0.0f);
  }
  EXPECT_EQ(bc1_ordering4_index[0xFFF], 0);  // counts above 16: no row
  for (int r = 0; r < BC1_ORDERINGS3; ++r) {
    const uint8_t* k = bc1_orderings3[r];
    ASSERT_EQ(k[0] + k[1] + k[2], 16);
    if (k[0] != 16 && k[1] != 16 && k[2] != 16) {
      EXPECT_EQ(bc1_ordering3_index[k[0] | (k[1] << 4)], r);
    }
  }
  EXPECT_EQ(bc1_candidates4[0][0], 202);
  EXPECT_EQ(bc1_candidates3[0][0], 12);
}

TEST_F(BcEncoder, MatchTablesOfEveryApproximationMode) {
  for (int mode = 0; mode < 4; ++mode) {
    bc_init_bc1(mode);
    for (int t = 0; t < 256; ++t) {
      const Bc1Match& m5 = bc1_match5[t];
      const Bc1Match& m6 = bc1_match6[t];
      const int pen5 = (mode == 0 || mode == 3) ? 3 * std::abs(bc1_expand5(m5.lo) - bc1_expand5(m5.hi)) / 100 : 0;
      const int pen6 = (mode == 0 || mode == 3) ? 3 * std::abs(bc1_expand6(m6.lo) - bc1_expand6(m6.hi)) / 100 : 0;
      EXPECT_EQ(m5.err, std::abs(t - bc1_interp_third(m5.lo, m5.hi, 5, mode)) + pen5) << mode << " " << t;
      EXPECT_EQ(m6.err, std::abs(t - bc1_interp_third(m6.lo, m6.hi, 6, mode)) + pen6) << mode << " " << t;
      const Bc1Match& h5 = bc1_match5_half[t];
      EXPECT_LE(std::abs(t - bc1_interp_half(h5.lo, h5.hi, 5, mode)), h5.err);
    }
    // The palette the decoder builds uses the same arithmetic.
    uint8_t pal[16];
    bc1_decode_palette(0xF800, 0x001F, mode, pal);
    EXPECT_EQ(pal[8], bc1_interp_third(31, 0, 5, mode));
    EXPECT_EQ(pal[10], bc1_interp_third(0, 31, 5, mode));
  }
  bc_init_bc1(0);
}

TEST_F(BcEncoder, Bc7Tables) {
  EXPECT_NEAR(bc7_ls_rows2[1][0], 0.107666, 1e-6);
  EXPECT_NEAR(bc7_ls_rows2[1][1], 0.220459, 1e-6);
  EXPECT_NEAR(bc7_ls_rows2[1][2], 0.451416, 1e-6);
  EXPECT_NEAR(bc7_ls_rows2[1][3], 0.328125, 1e-6);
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
  EXPECT_EQ(c0_of(out), 1);
  EXPECT_EQ(c1_of(out), 0);
  EXPECT_EQ(codes_of(out), 0x55555555u);

  std::memset(block, 255, 64);
  bc_encode_bc1(10, out, block, false, false, nullptr);
  EXPECT_EQ(c0_of(out), 0xFFFF);
  EXPECT_EQ(c1_of(out), 0xFFFE);
  EXPECT_EQ(codes_of(out), 0u);

  // Every solid grey decodes to the colour its match entries promise.
  for (int v = 0; v < 256; v += 5) {
    for (int i = 0; i < 16; ++i) {
      block[4 * i] = static_cast<uint8_t>(v);
      block[4 * i + 1] = static_cast<uint8_t>(255 - v);
      block[4 * i + 2] = static_cast<uint8_t>(v / 2);
    }
    bc_encode_bc1(10, out, block, false, false, nullptr);
    EXPECT_GT(c0_of(out), c1_of(out));
    uint8_t dec[64];
    bc1_decode_block(out, dec, true, 0);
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
      bc_encode_bc1(level, out, block, opt & 1, opt & 2, nullptr);
      bc1_decode_block(out, dec, true, 0);
      std::vector<uint8_t> a(block, block + 64), b(dec, dec + 64);
      EXPECT_GT(psnr(a, b, false), 20.0) << level << " " << opt;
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
  const Case cases[] = {
      {"gradient", Fmt::BC1, 38.0}, {"smooth", Fmt::BC1, 25.0},   {"edges", Fmt::BC1, 22.0},
      {"noise", Fmt::BC1, 12.0},    {"alpha_ramp", Fmt::BC3, 36.0}, {"gradient", Fmt::BC7, 40.0},
      {"smooth", Fmt::BC7, 31.0},   {"edges", Fmt::BC7, 30.0},   {"noise", Fmt::BC7, 14.0},
      {"alpha_ramp", Fmt::BC7, 40.0}};
  for (const Case& c : cases) {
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
  EXPECT_TRUE(bc_encode_bc7(out, block, params));
  test_bc7_decode(out, dec);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(dec[4 * i + 3], 100, 1);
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
    for (int i = 0; i < 16; ++i) EXPECT_GE(dec[4 * i + 3], 254);
  }
}

// The decoder's integer inverse transform against the IEEE 1180-1990
// accuracy procedure: random pixel blocks from the standard's generator, a
// double-precision forward transform rounded and clipped to -2048..2047, then
// our transform against the double-precision inverse, both clipped to
// -256..255, over 10,000 blocks for each range and sign.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/audio/mpeg/mpeg.h"

namespace mpeg_idct_test {

// The standard's generator: a 32-bit linear congruence, 30 bits of it scaled
// to L + H + 1 and truncated.
struct Ieee1180Random {
  uint32_t x = 1;
  int next(int low, int high) {
    x = x * 1103515245u + 12345u;
    double v = static_cast<double>(x & 0x7ffffffeu) / static_cast<double>(0x7fffffff);
    return static_cast<int>(v * (low + high + 1)) - low;
  }
};

// c[u][x] = C(u) / 2 cos((2x + 1) u pi / 16), C(0) = 1 / sqrt(2), else 1.
struct Cosines {
  double c[8][8];
  Cosines() {
    for (int u = 0; u < 8; u++)
      for (int x = 0; x < 8; x++) c[u][x] = (u ? 0.5 : std::sqrt(0.125)) * std::cos((2 * x + 1) * u * M_PI / 16);
  }
};

// out = M in M^T: the forward transform with M = c, the inverse with its
// transpose.
void separable(const Cosines& k, const double* in, double* out, bool inverse) {
  auto m = [&](int a, int b) { return inverse ? k.c[b][a] : k.c[a][b]; };
  double t[64];
  for (int a = 0; a < 8; a++)
    for (int x = 0; x < 8; x++) {
      double s = 0;
      for (int y = 0; y < 8; y++) s += m(a, y) * in[y * 8 + x];
      t[a * 8 + x] = s;
    }
  for (int a = 0; a < 8; a++)
    for (int b = 0; b < 8; b++) {
      double s = 0;
      for (int x = 0; x < 8; x++) s += m(b, x) * t[a * 8 + x];
      out[a * 8 + b] = s;
    }
}

int round_clip(double v, int low, int high) { return std::clamp(static_cast<int>(std::floor(v + 0.5)), low, high); }

struct Errors {
  int peak = 0;             // largest |ours - reference| anywhere
  double position_mse = 0;  // worst of the 64 positions
  double overall_mse = 0;
  double position_mean = 0;  // worst |mean error| of the 64 positions
  double overall_mean = 0;   // |mean error| over all positions
};

Errors measure(int low, int high, int sign, int blocks) {
  static const Cosines k;
  Ieee1180Random random;
  long long sum[64] = {}, squares[64] = {};
  Errors e;
  for (int b = 0; b < blocks; b++) {
    double pixels[64], coeff[64], exact[64];
    for (double& p : pixels) p = sign * random.next(low, high);
    separable(k, pixels, coeff, false);
    int block[64];
    for (int i = 0; i < 64; i++) {
      block[i] = round_clip(coeff[i], -2048, 2047);
      coeff[i] = block[i];
    }
    separable(k, coeff, exact, true);
    mpeg_idct(block);
    for (int i = 0; i < 64; i++) {
      int d = std::clamp(block[i], -256, 255) - round_clip(exact[i], -256, 255);
      e.peak = std::max(e.peak, std::abs(d));
      sum[i] += d;
      squares[i] += d * d;
    }
  }
  long long total = 0, total_squares = 0;
  for (int i = 0; i < 64; i++) {
    e.position_mse = std::max(e.position_mse, static_cast<double>(squares[i]) / blocks);
    e.position_mean = std::max(e.position_mean, std::fabs(static_cast<double>(sum[i]) / blocks));
    total += sum[i];
    total_squares += squares[i];
  }
  e.overall_mse = static_cast<double>(total_squares) / (64.0 * blocks);
  e.overall_mean = std::fabs(static_cast<double>(total) / (64.0 * blocks));
  return e;
}

TEST(MpegIdct, MeetsIeee1180Limits) {
  struct Case {
    int low, high;
  } ranges[] = {{256, 255}, {5, 5}, {300, 300}};
  for (const Case& r : ranges) {
    for (int sign : {1, -1}) {
      Errors e = measure(r.low, r.high, sign, 10000);
      SCOPED_TRACE(testing::Message() << "range -" << r.low << ".." << r.high << " sign " << sign << ": peak " << e.peak
                                      << ", position mse " << e.position_mse << ", overall mse " << e.overall_mse
                                      << ", position mean " << e.position_mean << ", overall mean " << e.overall_mean);
      EXPECT_LE(e.peak, 1);
      EXPECT_LE(e.position_mse, 0.06);
      EXPECT_LE(e.overall_mse, 0.02);
      EXPECT_LE(e.position_mean, 0.015);
      EXPECT_LE(e.overall_mean, 0.0015);
    }
  }
}

TEST(MpegIdct, ZeroAndLoneDcBlocks) {
  int block[64] = {};
  mpeg_idct(block);
  for (int v : block) EXPECT_EQ(v, 0);
  // A lone DC codes a flat block of an eighth of it, rounded to the nearest.
  for (int dc : {8, -8, 2040, -2048, 12, -12, 3}) {
    int b[64] = {dc};
    mpeg_idct(b);
    for (int v : b) ASSERT_EQ(v, static_cast<int>(std::floor(dc / 8.0 + 0.5))) << dc;
  }
}

// Results into the picture: the SSE2 path against the scalar one, with
// results far outside 16 bits as a damaged stream may give, both modes, and
// a picture row stride wider than the block.
TEST(MpegPutBlock, WideAndScalarPathsWriteTheSameBytes) {
  uint32_t x = 7;
  auto next = [&] { return x = x * 1103515245u + 12345u; };
  const int extremes[] = {0, 255, 256, -1, 32767, 32768, -32768, -32769, 70000, -70000, 128, -255};
  for (int round = 0; round < 400; round++) {
    int s[64];
    for (int& v : s) {
      uint32_t r = next() >> 8;
      v = (round % 4 == 0) ? extremes[r % 12] : static_cast<int>(r % 1200) - 600;
    }
    std::vector<uint8_t> a(12 * 8), b;
    for (uint8_t& p : a) p = static_cast<uint8_t>(next() >> 24);
    b = a;
    bool intra = round % 2 == 1;
    mpeg_put_block(a.data() + 2, 12, s, intra, false);
    mpeg_put_block(b.data() + 2, 12, s, intra, true);
    ASSERT_EQ(a, b) << "round " << round;
  }
  // The scalar path itself: an added result clamps, an intra one is stored.
  int s[64] = {300, -5, 70000, -70000};
  uint8_t px[64];
  std::memset(px, 10, sizeof px);
  mpeg_put_block(px, 8, s, false, false);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 5);
  EXPECT_EQ(px[2], 255);
  EXPECT_EQ(px[3], 0);
  EXPECT_EQ(px[4], 10);
  mpeg_put_block(px, 8, s, true, false);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[4], 0);
}

}  // namespace mpeg_idct_test

namespace mpeg_idct_test {

// Every prediction case of both block sizes, SSE2 against scalar, on random
// pictures (averages of 255s and odd sums included).
TEST(MpegPredictBlock, WideAndScalarPathsWriteTheSameBytes) {
  uint32_t x = 99;
  auto next = [&] { return x = x * 1103515245u + 12345u; };
  const int dw = 40;
  for (int round = 0; round < 64; round++) {
    std::vector<uint8_t> src(dw * 20), dst(dw * 20);
    for (uint8_t& p : src) p = round % 8 == 0 ? 255 : static_cast<uint8_t>(next() >> 24);
    for (uint8_t& p : dst) p = static_cast<uint8_t>(next() >> 24);
    for (int size : {16, 8}) {
      for (int c = 0; c < 8; c++) {
        std::vector<uint8_t> a = dst, b = dst;
        mpeg_predict_block(src.data() + 3, a.data() + 5, dw, size, c & 4, c & 2, c & 1, false);
        mpeg_predict_block(src.data() + 3, b.data() + 5, dw, size, c & 4, c & 2, c & 1, true);
        ASSERT_EQ(a, b) << "size " << size << ", case " << c << ", round " << round;
      }
    }
  }
  // The scalar rules on one pixel: averages round up from a half.
  std::vector<uint8_t> src(24 * 9, 0), dst(24 * 8, 0);
  src[0] = 1, src[1] = 2, src[24] = 3, src[25] = 4;
  mpeg_predict_block(src.data(), dst.data(), 24, 8, true, true, false, false);
  EXPECT_EQ(dst[0], 3);  // (1 + 2 + 3 + 4 + 2) >> 2
  mpeg_predict_block(src.data(), dst.data(), 24, 8, true, false, true, false);
  EXPECT_EQ(dst[0], 3);  // (3 + ((1 + 2 + 1) >> 1) + 1) >> 1
}

}  // namespace mpeg_idct_test

namespace mpeg_idct_test {

// The SSE2 column pass against the 64-bit one: sparse and dense blocks over
// the whole coefficient range, lone low rows, and intra DCs large enough to
// push the row results past what the narrow pass takes.
TEST(MpegIdct, WideAndScalarColumnPassesAgree) {
  uint32_t x = 5;
  auto next = [&] { return x = x * 1103515245u + 12345u; };
  for (int round = 0; round < 20000; round++) {
    int a[64] = {}, b[64];
    int count = 1 + static_cast<int>(next() >> 26);  // 1..64 coefficients
    int span = round % 3 == 0 ? 4096 : round % 3 == 1 ? 600 : 40;
    for (int k = 0; k < count; k++) {
      int at = static_cast<int>(next() >> 26);
      if (round % 5 == 0) at &= 0x1F;  // only the upper four rows
      a[at] = static_cast<int>(next() % static_cast<uint32_t>(span)) - span / 2;
    }
    if (round % 7 == 0) a[0] = (round & 8) ? 32768 : -32768;
    std::memcpy(b, a, sizeof a);
    mpeg_idct(a, false);
    mpeg_idct(b, true);
    for (int k = 0; k < 64; k++) ASSERT_EQ(a[k], b[k]) << "round " << round << ", value " << k;
  }
}

}  // namespace mpeg_idct_test

namespace mpeg_idct_test {

// Both SSE2 passes against the scalar transform where the narrow row pass
// starts and stops taking blocks: DCs at the ends of 16 bits and one past,
// other coefficients at the ends of 13 bits and past them, dense and sparse.
TEST(MpegIdct, WideAndScalarRowPassesAgreeAtTheirBounds) {
  uint32_t x = 77;
  auto next = [&] { return x = x * 1103515245u + 12345u; };
  const int dcs[] = {0, 1, -1, 2040, 32767, -32768, 32768, -32769};
  const int spans[] = {8190, 8192, 8194, 16384};
  for (int dc : dcs) {
    for (int span : spans) {
      for (int round = 0; round < 200; round++) {
        int a[64] = {}, b[64];
        int count = round % 4 == 0 ? 64 : 1 + static_cast<int>(next() >> 28);
        for (int k = 0; k < count; k++) {
          int at = count == 64 ? k : static_cast<int>(next() >> 26);
          a[at] = static_cast<int>(next() % static_cast<uint32_t>(span)) - span / 2;
        }
        if (round % 3 == 0) a[1 + static_cast<int>(next() % 63u)] = (round & 1) ? 4095 : -4096;
        a[0] = dc;
        std::memcpy(b, a, sizeof a);
        mpeg_idct(a, false);
        mpeg_idct(b, true);
        for (int k = 0; k < 64; k++)
          ASSERT_EQ(a[k], b[k]) << "dc " << dc << ", span " << span << ", round " << round << ", value " << k;
      }
    }
  }
}

}  // namespace mpeg_idct_test

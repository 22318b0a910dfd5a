/*
 * Makes repeatable pictures, cuts them into 4 x 4 blocks, and measures or decodes what the
 * encoders return. A picture is row-major RGBA bytes, and picture_block gathers one block of it in
 * the 64-byte layout that test_bc7_decode also writes. The decoder walks the 128-bit block
 * strictly in stream order through a small bit reader, so its loops cannot be reordered. It shares
 * the mode, partition and weight tables with src/cook but does its own unpacking and
 * interpolation.
 */
#include "tests/cook/bc_test_util.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/cook/bc7_tables.h"

namespace {

// Steps the caller's state and returns its upper 24 bits, enough for the three colour bytes of a
// noise pixel.
uint32_t next(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}

}  // namespace

// The same arguments give the same picture. The seed affects only "noise", and an unrecognised
// kind falls through to the smooth picture.
TestPicture make_test_picture(const std::string& kind, int w, int h, uint32_t seed) {
  TestPicture p;
  p.width = w;
  p.height = h;
  p.rgba.resize(static_cast<size_t>(w) * h * 4);
  uint32_t s = seed;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* o = p.rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
      // Stretches the coordinates over 0 to 255 so the last column and row reach 255. With w = 32,
      // x = 1 gives 8 and x = 31 gives 255. A side of one pixel would divide by zero, hence the
      // tests.
      const int fx = w > 1 ? x * 255 / (w - 1) : 0, fy = h > 1 ? y * 255 / (h - 1) : 0;
      if (kind == "gradient") {
        o[0] = static_cast<uint8_t>(fx);
        o[1] = static_cast<uint8_t>(fy);
        o[2] = static_cast<uint8_t>(255 - (fx + fy) / 2);
        o[3] = 255;
      } else if (kind == "noise") {
        const uint32_t r = next(s);
        o[0] = static_cast<uint8_t>(r);
        o[1] = static_cast<uint8_t>(r >> 8);
        o[2] = static_cast<uint8_t>(r >> 16);
        o[3] = 255;
      } else if (kind == "edges") {
        // Cells of 5 x 3 pixels do not line up with the 4 x 4 grid, so edges fall at varying
        // places inside the blocks.
        const bool a = ((x / 5) + (y / 3)) % 2 == 0;
        const bool b = x * 3 > y * 2;
        o[0] = a ? 230 : 20;
        o[1] = b ? 200 : 40;
        o[2] = (a != b) ? 250 : 10;
        o[3] = 255;
      } else if (kind == "alpha_ramp") {
        o[0] = static_cast<uint8_t>(fx);
        o[1] = static_cast<uint8_t>(128 + fy / 2);
        o[2] = 90;
        o[3] = static_cast<uint8_t>((fx + fy) / 2);
      } else {  // smooth
        // The wave stays between 0.5 and 254.5, so the cast to a byte cannot overflow.
        o[0] = static_cast<uint8_t>(127.5 + 127 * std::sin(x * 0.21 + y * 0.05));
        o[1] = static_cast<uint8_t>(127.5 + 127 * std::sin(x * 0.07 - y * 0.17 + 1.0));
        o[2] = static_cast<uint8_t>(127.5 + 127 * std::cos((x + y) * 0.11));
        o[3] = 255;
      }
    }
  }
  return p;
}

void picture_block(const TestPicture& pic, int bx, int by, uint8_t block[64]) {
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      // Clamping repeats the last column and row: with a width of 6, block 1 reads columns 4, 5,
      // 5, 5.
      const int x = std::min(bx * 4 + i, pic.width - 1), y = std::min(by * 4 + j, pic.height - 1);
      std::memcpy(block + 4 * (4 * j + i), pic.rgba.data() + (static_cast<size_t>(y) * pic.width + x) * 4, 4);
    }
}

// Compares byte by byte over the length of `a`, so `b` must be at least as long. A mean squared
// error of 1 gives about 48.1 dB.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool alpha) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if ((i & 3) == 3 && !alpha) continue;
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
    ++n;
  }
  // Identical or empty input ends here, which avoids dividing by zero below; 100 stands in for
  // infinity.
  if (sum == 0) return 100.0;
  return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

namespace {

// Reads fields lowest bit first, across byte borders: at position 6, get(4) takes the top two bits
// of byte 0 and then the low two of byte 1. get(0) returns 0 and does not move, so fields a mode
// lacks need no test.
struct Bits {
  const uint8_t* b;
  uint32_t pos = 0;
  uint32_t get(uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i, ++pos) v |= static_cast<uint32_t>((b[pos >> 3] >> (pos & 7)) & 1) << i;
    return v;
  }
};

const uint32_t* weights_for(uint32_t bits) {
  return bits == 2 ? bc7_weights2 : bits == 3 ? bc7_weights3 : bc7_weights4;
}

}  // namespace

void test_bc7_decode(const uint8_t block[16], uint8_t pixels[64]) {
  // The mode is the number of zero bits below the first set bit: a first byte of 0x40 means mode
  // 6. A zero byte is reserved and decodes to all zeros.
  uint32_t mode = 0;
  while (mode < 8 && !((block[0] >> mode) & 1)) ++mode;
  if (mode == 8) {
    std::memset(pixels, 0, 64);
    return;
  }
  const Bc7ModeInfo& m = bc7_modes[mode];
  Bits br{block};
  br.get(mode + 1);
  const uint32_t partition = br.get(m.partition_bits);
  const uint32_t rotation = br.get(m.rotation_bits);
  const uint32_t isel = br.get(m.index_selection_bits);
  int ep[3][2][4] = {};
  // The stream holds all red endpoints, then all green, then all blue, so the channel has to be
  // the outer loop.
  for (int c = 0; c < 3; ++c)
    for (int s = 0; s < m.subsets; ++s)
      for (int e = 0; e < 2; ++e) ep[s][e][c] = static_cast<int>(br.get(m.color_bits));
  for (int s = 0; s < m.subsets; ++s)
    for (int e = 0; e < 2; ++e) ep[s][e][3] = m.alpha_bits ? static_cast<int>(br.get(m.alpha_bits)) : 255;
  int pb[3][2] = {};
  if (m.endpoint_pbits)
    for (int s = 0; s < m.subsets; ++s)
      for (int e = 0; e < 2; ++e) pb[s][e] = static_cast<int>(br.get(1));
  if (m.shared_pbits)
    for (int s = 0; s < m.subsets; ++s) pb[s][0] = pb[s][1] = static_cast<int>(br.get(1));
  const bool pbits = m.endpoint_pbits || m.shared_pbits;
  for (int s = 0; s < m.subsets; ++s)
    for (int e = 0; e < 2; ++e) {
      for (int c = 0; c < 3; ++c) {
        // A p-bit becomes the new lowest bit of each channel of its endpoint, so 7 stored bits
        // with value 50 and a p-bit of 1 make the 8-bit value 101.
        const int bits = m.color_bits + (pbits ? 1 : 0);
        const int x = pbits ? (ep[s][e][c] << 1) | pb[s][e] : ep[s][e][c];
        ep[s][e][c] = bc7_expand(x, bits);
      }
      if (m.alpha_bits) {
        const int bits = m.alpha_bits + (pbits ? 1 : 0);
        const int x = pbits ? (ep[s][e][3] << 1) | pb[s][e] : ep[s][e][3];
        ep[s][e][3] = bits == 8 ? x : bc7_expand(x, bits);
      }
    }
  uint32_t idx1[16], idx2[16] = {};
  for (int i = 0; i < 16; ++i) {
    bool anchor = false;
    for (int s = 0; s < m.subsets; ++s) anchor = anchor || bc7_anchor(m.subsets, partition, s) == i;
    // An anchor's top index bit is implied to be zero and not stored. Reading the full width would
    // shift every later index.
    idx1[i] = br.get(m.index_bits - (anchor ? 1 : 0));
  }
  // Modes with a second index set have a single subset, so texel 0 is its only anchor.
  if (m.index2_bits)
    for (int i = 0; i < 16; ++i) idx2[i] = br.get(m.index2_bits - (i == 0 ? 1 : 0));
  for (int i = 0; i < 16; ++i) {
    const int s = bc7_subset_of(m.subsets, partition, i);
    uint32_t ci = idx1[i], ai = idx1[i];
    uint32_t cbits = m.index_bits, abits = m.index_bits;
    if (m.index2_bits) {
      if (isel) {
        ci = idx2[i];
        cbits = m.index2_bits;
      } else {
        ai = idx2[i];
        abits = m.index2_bits;
      }
    }
    const int wc = static_cast<int>(weights_for(cbits)[ci]), wa = static_cast<int>(weights_for(abits)[ai]);
    uint8_t* o = pixels + 4 * i;
    // Weights run from 0 to 64 and the 32 rounds to nearest: endpoints 0 and 255 at weight 32 give
    // 8192 >> 6 = 128.
    for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>((ep[s][0][c] * (64 - wc) + ep[s][1][c] * wc + 32) >> 6);
    o[3] = static_cast<uint8_t>((ep[s][0][3] * (64 - wa) + ep[s][1][3] * wa + 32) >> 6);
    // Rotation 1, 2 or 3 exchanges alpha with red, green or blue. It must follow interpolation,
    // because the channels use their stored roles until then.
    if (rotation) std::swap(o[3], o[rotation - 1]);
  }
}

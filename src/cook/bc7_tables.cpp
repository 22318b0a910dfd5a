/*
 * Holds the fixed BC7 format tables and computes the lookup tables derived from them. bc_init_bc7
 * fills the derived ones, which are zero until it has run: least-squares rows from the index
 * weights, rounding thresholds and nearest codes for endpoints, and the best endpoint pairs for a
 * single component value. Each of these groups depends only on the constants and bc7_expand, not
 * on another group, and a file-local flag makes later calls return at once.
 */
#include "src/cook/bc7_tables.h"

#include "src/cook/bc7.h"

// subsets, partition bits, rotation bits, index selection bits, colour bits,
// alpha bits, p-bits per endpoint, shared p-bits, index bits, second index bits
const Bc7ModeInfo bc7_modes[8] = {{3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0},
                                  {3, 6, 0, 0, 5, 0, 0, 0, 2, 0}, {2, 6, 0, 0, 7, 0, 1, 0, 2, 0},
                                  {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
                                  {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0}};

// Interpolation weights in 64ths of the high endpoint. Entries i and n-1-i add up to 64 in all
// three tables, so swapping the endpoints and inverting the indices gives the same colours.
const uint32_t bc7_weights2[4] = {0, 21, 43, 64};
const uint32_t bc7_weights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
const uint32_t bc7_weights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// One bit per texel, texel 0 in the lowest bit; a set bit puts the texel in subset 1. 0xCCCC gives
// the two right columns to subset 1, 0xFF00 the two lower rows.
const uint16_t bc7_partition2[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8,
    0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110,
    0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696,
    0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
    0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22};

// Two bits per texel, texel 0 lowest, holding the subset number 0 to 2. The low byte 0x50 of entry
// 0 reads 0, 0, 1, 1 for the first row.
const uint32_t bc7_partition3[64] = {
    0xAA685050, 0x6A5A5040, 0x5A5A4200, 0x5450A0A8, 0xA5A50000, 0xA0A05050, 0x5555A0A0, 0x5A5A5050,
    0xAA550000, 0xAA555500, 0xAAAA5500, 0x90909090, 0x94949494, 0xA4A4A4A4, 0xA9A59450, 0x2A0A4250,
    0xA5945040, 0x0A425054, 0xA5A5A500, 0x55A0A0A0, 0xA8A85454, 0x6A6A4040, 0xA4A45000, 0x1A1A0500,
    0x0050A4A4, 0xAAA59090, 0x14696914, 0x69691400, 0xA08585A0, 0xAA821414, 0x50A4A450, 0x6A5A0200,
    0xA9A58000, 0x5090A0A8, 0xA8A09050, 0x24242424, 0x00AA5500, 0x24924924, 0x24499224, 0x50A50A50,
    0x500AA550, 0xAAAA4444, 0x66660000, 0xA5A0A5A0, 0x50A050A0, 0x69286928, 0x44AAAA44, 0x66666600,
    0xAA444444, 0x54A854A8, 0x95809580, 0x96969600, 0xA85454A8, 0x80959580, 0xAA141414, 0x96960000,
    0xAAAA1414, 0xA05050A0, 0xA0A5A5A0, 0x96000000, 0x40804080, 0xA9A8A9A8, 0xAAAAAA44, 0x2A4A5254};

// Texel of subset 1 whose index is stored without its top bit, which must therefore be 0. Subset 0
// always uses texel 0 for this. The entries must match bc7_partition2: shape 17 is 0x008E, and its
// anchor 2 is a set bit there.
const uint8_t bc7_anchor2[64] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2, 2, 8,
                                 8,  15, 2,  8,  2,  2,  8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2, 8, 2, 2,
                                 2,  15, 15, 6,  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2, 15};
const uint8_t bc7_anchor3_second[64] = {
    3, 3,  15, 15, 8, 3,  15, 15, 8,  8, 6,  6, 6,  5,  3,  3,  3, 3,  8, 15, 3, 3, 6, 10, 5, 8,  8, 6,  8,  5,  15, 15,
    8, 15, 3,  5,  6, 10, 8,  15, 15, 3, 15, 5, 15, 15, 15, 15, 3, 15, 5, 5,  5, 8, 5, 10, 5, 10, 8, 13, 15, 12, 3,  3};
const uint8_t bc7_anchor3_third[64] = {15, 8, 8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,
                                       15, 8, 15, 3,  15, 8,  15, 8,  3,  15, 6,  10, 15, 15, 10, 8,
                                       15, 3, 15, 10, 10, 8,  9,  10, 6,  15, 8,  15, 3,  6,  6,  8,
                                       15, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8};

// A permutation of the 64 shapes. The first 32 entries are exactly shapes 0 to 31, so a search cut
// off after 32 entries stays within those.
const uint8_t bc7_partition_order[64] = {0,  13, 1,  2,  15, 14, 10, 16, 3,  23, 26, 6,  7,  21, 19, 29,
                                         8,  4,  9,  20, 5,  31, 22, 17, 18, 11, 12, 30, 24, 25, 28, 27,
                                         32, 33, 34, 45, 46, 51, 49, 50, 48, 38, 39, 37, 53, 52, 54, 36,
                                         57, 58, 55, 41, 40, 42, 43, 59, 44, 56, 47, 35, 60, 63, 62, 61};

const uint32_t bc7_partition_filter[35] = {
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x106,      0x8A,       0xFFFFFFFF, 0xFFFFFFFF,
    0x10104,    0x8088,     0xFFFFFFFF, 0x14100,    0xC080,     0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xC000,     0x414000,   0x1024000,  0xC006,     0xFFFFFFFF, 0x41400A,   0xFFFFFFFF, 0x1028006,  0x40000A,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x3C000,    0xFFFFFFFF, 0xFFFFFFFF, 0x900001E,  0x803C800};

// Row i belongs to index i and holds f*f, f*(1-f), (1-f)*(1-f) and f, with f the weight of the
// high endpoint.
float bc7_ls_rows2[4][4];
float bc7_ls_rows3[8][4];
float bc7_ls_rows4[16][4];
// Entry c is the threshold between codes c and c+1 under the same p-bit, on the 0..1 scale. The
// first index is the p-bit; bc7_mid_7 is for 7-bit codes without one.
float bc7_mid_5p[2][32];
float bc7_mid_6p[2][64];
float bc7_mid_7[128];
// Indexed by the component scaled to 0..2047, then by p-bit; holds the 7-bit code without the
// p-bit.
uint8_t bc7_nearest_8p[2048][2];
Bc7SolidEntry bc7_solid_table_mode1[2][256];
Bc7SolidEntry bc7_solid_table_mode7[4][256];

namespace {

bool bc7_tables_built = false;

// The first three terms are what a texel adds to the 2x2 normal equations of an endpoint fit; f
// itself weights the right-hand side. Weight 21 gives f = 0.328 and the row 0.108, 0.220, 0.451,
// 0.328.
void ls_rows(const uint32_t* w, int n, float (*rows)[4]) {
  for (int i = 0; i < n; ++i) {
    const float f = static_cast<float>(w[i]) / 64.0f;
    rows[i][0] = f * f;
    rows[i][1] = f * (1.0f - f);
    rows[i][2] = (1.0f - f) * (1.0f - f);
    rows[i][3] = f;
  }
}

// The division is done in float, so an odd sum keeps its half: 0 and 3 give 1.5 / 255.
float mid(int a, int b) { return static_cast<float>(a + b) / 2.0f / 255.0f; }

}  // namespace

// The flag is a plain bool, so the first call has to finish before another thread calls this or
// reads the tables.
void bc_init_bc7() {
  if (bc7_tables_built) return;
  ls_rows(bc7_weights2, 4, bc7_ls_rows2);
  ls_rows(bc7_weights3, 8, bc7_ls_rows3);
  ls_rows(bc7_weights4, 16, bc7_ls_rows4);
  for (int p = 0; p < 2; ++p) {
    for (int c = 0; c < 31; ++c) bc7_mid_5p[p][c] = mid(bc7_expand(2 * c + p, 6), bc7_expand(2 * c + 2 + p, 6));
    // The top code has no upper neighbour. The huge value ends the row, since no component in 0..1
    // lies above it.
    bc7_mid_5p[p][31] = 1e37f;
    for (int c = 0; c < 63; ++c) bc7_mid_6p[p][c] = mid(bc7_expand(2 * c + p, 7), bc7_expand(2 * c + 2 + p, 7));
    bc7_mid_6p[p][63] = 1e37f;
  }
  for (int c = 0; c < 127; ++c) bc7_mid_7[c] = mid(bc7_expand(c, 7), bc7_expand(c + 1, 7));
  bc7_mid_7[127] = 1e37f;

  for (int i = 0; i < 2048; ++i) {
    for (int p = 0; p < 2; ++p) {
      const float target = static_cast<float>(i) / 2047.0f;
      float best = 1e30f;
      int best_o = 0;
      for (int k = 0; k < 64; ++k) {
        // Spreads 64 candidates over the 7-bit range: 0, 2, up to 62, then 65, 67, up to 127. Only
        // these codes can end up in the table. For i = 1024 and p = 0 the choice is between 62
        // (124/255) and 65 (130/255), and 65 is nearer.
        const int o = (127 * k + 31) / 63;
        const float v = static_cast<float>(2 * o + p) / 255.0f - target;
        if (v * v < best) {
          best = v * v;
          best_o = o;
        }
      }
      bc7_nearest_8p[i][p] = static_cast<uint8_t>(best_o);
    }
  }

  for (int p = 0; p < 2; ++p) {
    for (int t = 0; t < 256; ++t) {
      // The start error 0xFFFF is above 255 * 255 = 65025, the largest squared difference of two
      // 8-bit values, so a real pair replaces it and the error fits 16 bits.
      Bc7SolidEntry best{0xFFFF, 0, 0};
      for (int lo = 0; lo < 64; ++lo) {
        for (int hi = 0; hi < 64; ++hi) {
          // The value a texel gets at index 2 of the 3-bit weights: 18 for the high endpoint, 64 -
          // 18 = 46 for the low one, 32 to round. An entry therefore holds only for texels that
          // use index 2. Both endpoints take the same p because mode 1 shares it within a subset.
          const int v = (46 * bc7_expand(2 * lo + p, 7) + 18 * bc7_expand(2 * hi + p, 7) + 32) >> 6;
          const int e = (v - t) * (v - t);
          // The strict comparison keeps the first of equal pairs, the one with the lowest lo and
          // then the lowest hi.
          if (e < best.err) best = {static_cast<uint16_t>(e), static_cast<uint8_t>(lo), static_cast<uint8_t>(hi)};
        }
      }
      bc7_solid_table_mode1[p][t] = best;
    }
  }
  for (int pair = 0; pair < 4; ++pair) {
    // Mode 7 has a p-bit per endpoint, hence four tables. Bit 0 of the table number is the low
    // endpoint's p-bit, bit 1 the high one's: table 2 means low 0, high 1.
    const int lp = pair & 1, hp = pair >> 1;
    for (int t = 0; t < 256; ++t) {
      Bc7SolidEntry best{0xFFFF, 0, 0};
      for (int lo = 0; lo < 32; ++lo) {
        for (int hi = 0; hi < 32; ++hi) {
          // Same search at index 1 of the 2-bit weights, 21 against 43, with 5-bit codes that
          // become 6 bits with their p-bit.
          const int v = (43 * bc7_expand(2 * lo + lp, 6) + 21 * bc7_expand(2 * hi + hp, 6) + 32) >> 6;
          const int e = (v - t) * (v - t);
          if (e < best.err) best = {static_cast<uint16_t>(e), static_cast<uint8_t>(lo), static_cast<uint8_t>(hi)};
        }
      }
      bc7_solid_table_mode7[pair][t] = best;
    }
  }
  // Set last, so the flag is true only once every table is filled.
  bc7_tables_built = true;
}

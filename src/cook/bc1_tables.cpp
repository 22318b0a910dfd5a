/*
 * Computes the lookup tables the BC1 colour encoder reads instead of solving the same small
 * problems per block. bc_init_bc1 fills them in one go: the best endpoint pair for each 8-bit
 * value by exhaustive search, the rounding midpoints, a ready-inverted least-squares matrix per
 * selector ordering, and the index from pixel counts to ordering row. The tables are plain globals
 * written without a lock, so the call has to finish before encoding starts.
 */
#include "src/cook/bc1_tables.h"

#include <cmath>
#include <cstdlib>

#include "src/cook/bc1.h"

int32_t bc1_approx_mode = 0;
Bc1Match bc1_match5[256];
Bc1Match bc1_match5_half[256];
Bc1Match bc1_match6[256];
Bc1Match bc1_match6_half[256];
int16_t bc1_ordering4_index[4096];
int16_t bc1_ordering3_index[256];
float bc1_ls_matrix4[BC1_ORDERINGS4][3];
float bc1_ls_matrix3[BC1_ORDERINGS3][3];
float bc1_mid5[32];
float bc1_mid6[64];

// Bytes (3-p)^2, (3-p)p, p^2 so three sums take one add per pixel.
const uint32_t bc1_ls_weights4[4] = {9, 4 | (2 << 8) | (1 << 16), 1 | (2 << 8) | (4 << 16), 9 << 16};
// The same in halves for the 3-colour codes (low, high, midpoint, black).
const uint32_t bc1_ls_weights3[4] = {4, 4 << 16, 1 | (1 << 8) | (1 << 16), 0};
const uint8_t bc1_hi_weight3[4] = {0, 2, 1, 0};
// Position along the line to stored BC1 code: codes 0 and 1 are the endpoints, 2 and 3 lie between
// them, so position 1 becomes code 2.
const uint8_t bc1_code_map4[4] = {0, 2, 3, 1};
const uint8_t bc1_code_map3[4] = {1, 0, 2, 3};
// Red, green and blue step, then the row of the opposite step: row 6 is (1, 1, 0) and names row 9,
// (-1, -1, 0). Reordering rows means renumbering the fourth column.
const int8_t bc1_search_steps[16][4] = {{1, 0, 0, 3},   {0, 1, 0, 4},   {0, 0, 1, 5},   {-1, 0, 0, 0},
                                        {0, -1, 0, 1},  {0, 0, -1, 2},  {1, 1, 0, 9},   {1, 0, 1, 10},
                                        {0, 1, 1, 11},  {-1, -1, 0, 6}, {-1, 0, -1, 7}, {0, -1, -1, 8},
                                        {-1, 1, 0, 13}, {1, -1, 0, 12}, {0, -1, 1, 15}, {0, 1, -1, 14}};
// Ascending position to BC4 code in the 8-value palette: the lowest value is code 1, the highest
// code 0, and codes 7 down to 2 rise between them.
const uint8_t bc4_code_map[8] = {1, 7, 6, 5, 4, 3, 2, 0};

namespace {

// Interpolated value for low code k and high code j whose expansions are L and H.
int match_value(int k, int j, int L, int H, int bits, int32_t mode, bool half) {
  if (half) {
    switch (mode) {
      case 1:
        if (bits == 5) return (k + j) * 33 / 8;
        return (128 * L + 128 * H + (H - L) / 4 + 128) / 256;
      case 2:
        return (L + H + 1) >> 1;
      default:
        return (L + H) >> 1;
    }
  }
  switch (mode) {
    case 1:
      if (bits == 5) return (2 * k + j) * 22 / 8;
      return (176 * L + 80 * H + (H - L) / 4 + 128) / 256;
    case 2:
      return (43 * L + 21 * H + 32) >> 6;
    case 3:
      return (43692 * L + 21846 * H + 21846) >> 16;
    default:
      return (43692 * L + 21846 * H) >> 16;
  }
}

void build_table(Bc1Match* table, const int* expanded, int count, int32_t mode, bool half) {
  const int bits = count == 32 ? 5 : 6;
  const bool penalty = mode == 0 || mode == 3;
  for (int t = 0; t < 256; ++t) {
    int best = 256;
    int best_lo = 0, best_hi = 0;
    for (int j = 0; j < count; ++j) {
      for (int k = 0; k < count; ++k) {
        const int L = expanded[k], H = expanded[j];
        int e = std::abs(t - match_value(k, j, L, H, bits, mode, half));
        // Adds about 3% of the endpoint distance in integer arithmetic: a distance of 33 costs 0,
        // 34 costs 1 and 255 costs 7. Close pairs therefore win over wide ones of equal accuracy.
        if (penalty) e += static_cast<int>((static_cast<uint64_t>(3 * std::abs(L - H)) * 42949673u) >> 32);
        // Ties keep the earlier pair unless the new one has equal codes.
        if (e < best || (e == best && k == j)) {
          best = e;
          best_lo = k;
          best_hi = j;
        }
      }
    }
    table[t] = {static_cast<uint8_t>(best_lo), static_cast<uint8_t>(best_hi),
                static_cast<uint8_t>(best > 255 ? 255 : best)};
  }
}

}  // namespace

void bc1_build_match_table(Bc1Match* table, const int* expanded, int count, int32_t mode) {
  build_table(table, expanded, count, mode, false);
}

void bc_init_bc1(int32_t approx_mode) {
  bc1_approx_mode = approx_mode;
  int exp5[32], exp6[64];
  for (int i = 0; i < 32; ++i) exp5[i] = bc1_expand5(i);
  for (int i = 0; i < 64; ++i) exp6[i] = bc1_expand6(i);
  bc1_build_match_table(bc1_match5, exp5, 32, approx_mode);
  bc1_build_match_table(bc1_match6, exp6, 64, approx_mode);
  build_table(bc1_match5_half, exp5, 32, approx_mode, true);
  build_table(bc1_match6_half, exp6, 64, approx_mode, true);

  for (int q = 0; q < 31; ++q) bc1_mid5[q] = static_cast<float>(exp5[q] + exp5[q + 1]) / 2.0f / 255.0f;
  // The top code has no upper neighbour; the huge value keeps a comparison from stepping past 31.
  bc1_mid5[31] = 1e37f;
  for (int q = 0; q < 63; ++q) bc1_mid6[q] = static_cast<float>(exp6[q] + exp6[q + 1]) / 2.0f / 255.0f;
  bc1_mid6[63] = 1e37f;

  for (auto& v : bc1_ordering4_index) v = 0;
  for (int row = 0; row < BC1_ORDERINGS4; ++row) {
    const int k0 = bc1_orderings4[row][0], k1 = bc1_orderings4[row][1], k2 = bc1_orderings4[row][2],
              k3 = bc1_orderings4[row][3];
    const int aa = 9 * k0 + 4 * k1 + k2, ab = 2 * k1 + 2 * k2, bb = k1 + 4 * k2 + 9 * k3;
    const float det = static_cast<float>(aa * bb - ab * ab);
    // The constant is 3/255: the weights above count in thirds and the results are wanted in 0..1.
    // With all pixels at one position det is 0 and the matrix is zeroed.
    const float s = std::fabs(det) >= 1e-8f ? 0.011764706f / det : 0.0f;
    bc1_ls_matrix4[row][0] = static_cast<float>(aa) * s;
    bc1_ls_matrix4[row][1] = -static_cast<float>(ab) * s;
    bc1_ls_matrix4[row][2] = static_cast<float>(bb) * s;
    // Each count gets four bits, so 16 would spill into the next field: k0 = 16 would take the key
    // of k1 = 1. The fourth count is implied by the others.
    if (k0 != 16 && k1 != 16 && k2 != 16 && k3 != 16)
      bc1_ordering4_index[k0 | (k1 << 4) | (k2 << 8)] = static_cast<int16_t>(row);
  }
  for (auto& v : bc1_ordering3_index) v = 0;
  for (int row = 0; row < BC1_ORDERINGS3; ++row) {
    const int k0 = bc1_orderings3[row][0], k1 = bc1_orderings3[row][1], k2 = bc1_orderings3[row][2];
    const int aa = 4 * k0 + k2, ab = k2, bb = 4 * k1 + k2;
    const float det = static_cast<float>(aa * bb - ab * ab);
    // 2/255 here, since the 3-colour weights count in halves.
    const float s = std::fabs(det) >= 1e-8f ? 0.007843138f / det : 0.0f;
    bc1_ls_matrix3[row][0] = static_cast<float>(aa) * s;
    bc1_ls_matrix3[row][1] = -static_cast<float>(ab) * s;
    bc1_ls_matrix3[row][2] = static_cast<float>(bb) * s;
    if (k0 != 16 && k1 != 16 && k2 != 16) bc1_ordering3_index[k0 | (k1 << 4)] = static_cast<int16_t>(row);
  }
}

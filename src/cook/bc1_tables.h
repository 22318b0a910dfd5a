// Tables of the BC1 colour encoder: single-colour matches, the catalogue of
// selector orderings with their least-squares matrices and candidate lists,
// and small constants. bc_init_bc1 builds the computed ones.
#pragma once

#include <cstdint>

struct Bc1Match {
  uint8_t lo;
  uint8_t hi;
  uint8_t err;
};

inline constexpr int BC1_ORDERINGS4 = 969;
inline constexpr int BC1_ORDERINGS3 = 153;
inline constexpr int BC1_CANDIDATES4 = 128;
inline constexpr int BC1_CANDIDATES3 = 32;

// Rows of the orderings whose 16 pixels sit at one position.
inline constexpr int BC1_SOLID4_ROW[4] = {15, 700, 753, 515};
inline constexpr int BC1_SOLID3_ROW[3] = {12, 89, 15};

extern int32_t bc1_approx_mode;
extern Bc1Match bc1_match5[256];
extern Bc1Match bc1_match5_half[256];
extern Bc1Match bc1_match6[256];
extern Bc1Match bc1_match6_half[256];

extern const uint8_t bc1_orderings4[BC1_ORDERINGS4][4];
extern const uint8_t bc1_orderings3[BC1_ORDERINGS3][3];
extern const uint16_t bc1_candidates4[BC1_ORDERINGS4][BC1_CANDIDATES4];
extern const uint8_t bc1_candidates3[BC1_ORDERINGS3][BC1_CANDIDATES3];
extern int16_t bc1_ordering4_index[4096];
extern int16_t bc1_ordering3_index[256];
extern float bc1_ls_matrix4[BC1_ORDERINGS4][3];
extern float bc1_ls_matrix3[BC1_ORDERINGS3][3];

extern const uint32_t bc1_ls_weights4[4];
extern const uint32_t bc1_ls_weights3[4];
extern const uint8_t bc1_hi_weight3[4];
extern float bc1_mid5[32];
extern float bc1_mid6[64];
extern const uint8_t bc1_code_map4[4];
extern const uint8_t bc1_code_map3[4];
extern const int8_t bc1_search_steps[16][4];
extern const uint8_t bc4_code_map[8];

void bc1_build_match_table(Bc1Match* table, const int* expanded, int count, int32_t mode);

inline int bc1_expand5(int c) { return (c << 3) | (c >> 2); }
inline int bc1_expand6(int c) { return (c << 2) | (c >> 4); }

// Interpolated colour component nearer `l` (codes l and h of `bits` bits).
// Inline, since the encoder builds a palette for every candidate it measures.
inline int bc1_interp_third(int l, int h, int bits, int32_t mode) {
  const int L = bits == 5 ? bc1_expand5(l) : bc1_expand6(l);
  const int H = bits == 5 ? bc1_expand5(h) : bc1_expand6(h);
  switch (mode) {
    case 1:
      if (bits == 5) return (2 * l + h) * 22 / 8;
      return (176 * L + 80 * H + (H - L) / 4 + 128) / 256;
    case 2:
      return (43 * L + 21 * H + 32) >> 6;
    case 3:
      return (2 * L + H + 1) / 3;
    default:
      return (2 * L + H) / 3;
  }
}

// The midpoint component of the 3-colour palette.
inline int bc1_interp_half(int l, int h, int bits, int32_t mode) {
  const int L = bits == 5 ? bc1_expand5(l) : bc1_expand6(l);
  const int H = bits == 5 ? bc1_expand5(h) : bc1_expand6(h);
  switch (mode) {
    case 1:
      if (bits == 5) return (l + h) * 33 / 8;
      return (128 * L + 128 * H + (H - L) / 4 + 128) / 256;
    case 2:
      return (L + H + 1) >> 1;
    default:
      return (L + H) >> 1;
  }
}

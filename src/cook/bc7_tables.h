// Tables of the BC7 encoder: the format's own constants, rounding and
// solid-colour tables built by bc_init_bc7, and the partition search order.
#pragma once

#include <cstdint>

struct Bc7ModeInfo {
  uint8_t subsets, partition_bits, rotation_bits, index_selection_bits;
  uint8_t color_bits, alpha_bits, endpoint_pbits, shared_pbits;
  uint8_t index_bits, index2_bits;
};

struct Bc7SolidEntry {
  uint16_t err;
  uint8_t lo;
  uint8_t hi;
};

extern const Bc7ModeInfo bc7_modes[8];
extern const uint32_t bc7_weights2[4];
extern const uint32_t bc7_weights3[8];
extern const uint32_t bc7_weights4[16];
extern const uint16_t bc7_partition2[64];  // bit i: subset of pixel i
extern const uint32_t bc7_partition3[64];  // 2 bits a pixel
extern const uint8_t bc7_anchor2[64];
extern const uint8_t bc7_anchor3_second[64];
extern const uint8_t bc7_anchor3_third[64];
extern const uint8_t bc7_partition_order[64];
extern const uint32_t bc7_partition_filter[35];
inline constexpr uint32_t bc7_low_frequency_mask = 0x617197Fu;

extern float bc7_ls_rows2[4][4];
extern float bc7_ls_rows3[8][4];
extern float bc7_ls_rows4[16][4];
extern float bc7_mid_5p[2][32];
extern float bc7_mid_6p[2][64];
extern float bc7_mid_7[128];
extern uint8_t bc7_nearest_8p[2048][2];
extern Bc7SolidEntry bc7_solid_table_mode1[2][256];  // [p-bit][target]
extern Bc7SolidEntry bc7_solid_table_mode7[4][256];  // [p-bit pair][target]

// Widens a value of the given bit width to 8 bits by repeating its top bits below it, so zero
// stays 0 and the largest value becomes 255. With 5 bits, 16 gives 128 | 4 = 132 and 31 gives 248
// | 7 = 255. The width must be 4 to 8, as a smaller one makes the right shift count negative.
inline int bc7_expand(int x, int bits) { return (x << (8 - bits)) | (x >> (2 * bits - 8)); }
// With one subset the partition number is ignored. A count other than 1 or 2 reads the
// three-subset table, where pixel 5 sits at bits 10 and 11.
inline int bc7_subset_of(uint32_t subsets, uint32_t partition, int pixel) {
  if (subsets == 1) return 0;
  if (subsets == 2) return (bc7_partition2[partition] >> pixel) & 1;
  return static_cast<int>((bc7_partition3[partition] >> (2 * pixel)) & 3);
}
// Subset 0 is anchored at pixel 0 in every partition, so the tables hold the later subsets.
inline int bc7_anchor(uint32_t subsets, uint32_t partition, int subset) {
  if (subset == 0) return 0;
  if (subsets == 2) return bc7_anchor2[partition];
  return subset == 1 ? bc7_anchor3_second[partition] : bc7_anchor3_third[partition];
}

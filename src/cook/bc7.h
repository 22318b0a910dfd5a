// BC7 block encoder (the Direct3D / Vulkan BC7 format). Opaque blocks try
// modes 6 and 1, blocks with alpha modes 6, 5 and 7. bc_init_bc7 must have
// run before the first encode; afterwards the tables are only read.
#pragma once

#include <cstdint>

struct Bc7Params {
  uint32_t mode_mask = 0xFFFFFFFFu;
  uint32_t max_partitions = 64;
  uint32_t channel_weights[4] = {128, 64, 16, 32};
  uint32_t refine_level = 0;
  bool perceptual = true;
  bool least_squares = true;
  bool prune_partitions = true;
  bool treat_as_alpha = false;
  bool use_given_selectors = false;
  uint8_t given_selectors[16] = {};
  bool mode6_table_rounding = false;  // mode 6 endpoints through bc7_nearest_8p
  bool mode1_table_pbits = false;     // mode 1 p-bit from the largest component
  float pbit1_error_scale = 1.0f;
  float mode1_error_scale = 1.0f;
  float mode5_error_scale = 1.0f;
  float mode6_error_scale = 1.0f;
  float mode7_error_scale = 1.0f;
  float low_frequency_scale = 1.0f;
};

void bc_init_bc7();

// Writes 16 bytes; true when the block went through the alpha path.
bool bc_encode_bc7(void* dst, const uint8_t* src, const Bc7Params& params);

// What the block writer needs; endpoints are codes without p-bit.
struct Bc7BlockDesc {
  uint32_t mode = 0;
  uint32_t partition = 0;
  uint32_t rotation = 0;
  uint32_t index_selection = 0;
  uint8_t endpoints[3][2][4] = {};  // [subset][low/high][R, G, B, A]
  uint8_t pbits[3][2] = {};         // [subset][low/high]; shared p-bits use [s][0]
  uint8_t color_indices[16] = {};
  uint8_t alpha_indices[16] = {};
};

void bc7_pack_block(void* dst, const Bc7BlockDesc& desc);

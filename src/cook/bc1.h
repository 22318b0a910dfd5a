// BC1, BC3, BC4 and BC5 block encoders and decoders (the Direct3D / Vulkan
// block formats). Every entry works on one 4 x 4 block: 64 source bytes,
// 16 RGBA pixels in row order. bc_init_bc1 must have run before the first
// encode; afterwards any number of threads may encode at once.
#pragma once

#include <cstdint>

// Flags of the colour encoder.
enum : uint32_t {
  BC1_TRY_ORDERINGS = 0x2,
  BC1_TWO_LS_PASSES = 0x4,
  BC1_BLACK_AS_TRANSPARENT = 0x8,
  BC1_THREE_COLOR = 0x10,
  BC1_ORDERINGS_TWICE = 0x20,
  BC1_INSET_BOX = 0x40,
  BC1_EVAL_PROJECTION = 0x80,
  BC1_EVAL_NEAREST = 0x100,
  BC1_AXIS_FIT_2D = 0x200,
  BC1_SIX_POWER_STEPS = 0x800,
  BC1_ALL_ORDERINGS = 0x2000,
  BC1_SECOND_INITIAL = 0x4000,
  BC1_INT_BOX = 0x8000,
};
inline constexpr uint32_t BC1_SEARCH_ROUNDS_SHIFT = 22;

// Builds the process-wide tables for approximation mode 0..3 (which decoder's
// interpolation the encoder aims at). Not while blocks are being encoded.
void bc_init_bc1(int32_t approx_mode);

// Quality level 0..19; the return value carries nothing.
bool bc_encode_bc1(uint32_t level, void* dst, const uint8_t* src, bool allow_3color, bool black_as_transparent,
                   const uint8_t* forced_selectors);
void bc_encode_bc3(uint32_t level, void* dst, const uint8_t* src);
void bc_encode_bc3_flags(void* dst, const uint8_t* src, uint32_t flags, uint32_t orderings4);
void bc_encode_bc3_searched(uint32_t level, void* dst, const uint8_t* src, uint32_t radius, uint32_t mode_bits);
void bc_encode_bc5(void* dst, const uint8_t* src, uint32_t offset_a, uint32_t offset_b, uint32_t stride);
void bc_encode_bc5_searched(void* dst, const uint8_t* src, uint32_t offset_a, uint32_t offset_b, uint32_t stride,
                            uint32_t radius, uint32_t mode_bits);

// The core colour encoder: writes 8 bytes.
void bc1_encode_block(void* dst, const uint8_t* src, uint32_t flags, uint32_t orderings4, uint32_t orderings3,
                      const uint8_t* forced_selectors);

// BC4 from 16 samples `stride` bytes apart.
void bc4_encode_fast(void* dst, const uint8_t* first, uint32_t stride);
// mode_bits: bit 0 tries the 8-value palette, bit 1 the 6-value one.
void bc4_encode_search(void* dst, const uint8_t* first, uint32_t stride, uint32_t radius, uint32_t mode_bits,
                       const uint8_t* forced_indices);

// Decoders. Pixels are 16 x RGBA; with set_alpha false the alpha bytes are left alone.
void bc1_decode_palette(uint16_t color0, uint16_t color1, int32_t approx_mode, uint8_t palette[16]);
bool bc1_decode_block(const void* block, uint8_t* pixels, bool set_alpha, int32_t approx_mode);
void bc4_decode_block(const void* block, uint8_t* first, uint32_t stride);
// Returns whether the colour block was a 4-colour block.
bool bc3_decode_block(const void* block, uint8_t* pixels, int32_t approx_mode);
void bc5_decode_block(const void* block, uint8_t* first_a, uint8_t* first_b, uint32_t stride);

// Arbitrary 4 x 4 blocks through every encoder entry and level, and arbitrary
// block bytes through the decoders.
#include <cstdint>
#include <cstring>

#include "src/cook/bc1.h"
#include "src/cook/bc7.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = (bc_init_bc1(0), bc_init_bc7(), true);
  (void)init;
  // Two option bytes plus 64 bytes of pixels, 4 x 4 at four bytes each. The option bits are reused
  // by several calls, so the settings vary together.
  if (size < 66) return 0;
  uint8_t block[64], out[16], dec[64];
  std::memcpy(block, data + 2, 64);
  const uint32_t level = data[0] % 22;
  bc_encode_bc1(level, out, block, data[1] & 1, data[1] & 2, (data[1] & 4) ? data + 2 : nullptr);
  bc1_decode_block(out, dec, true, data[1] >> 6);
  bc_encode_bc3(level, out, block);
  if (!bc3_decode_block(out, dec, 0)) __builtin_trap();  // BC3 colour stays 4-colour
  bc_encode_bc3_searched(level, out, block, data[1] % 4, (data[1] >> 2) & 3);
  bc_encode_bc5_searched(out, block, 0, 1, 4, data[0] % 3, 3);
  Bc7Params p;
  p.perceptual = (data[1] & 8) == 0;
  p.treat_as_alpha = (data[1] & 16) != 0;
  // Gives 0 to 69, which also goes past the 64 partition shapes BC7 has.
  p.max_partitions = data[0] % 70;
  // Bit 0 turns refinement on and bit 2 picks level 1 or 2: an option byte of 5 gives 2.
  p.refine_level = data[1] & 1 ? 1 + ((data[1] >> 2) & 1) : 0;
  p.mode6_table_rounding = (data[1] & 32) != 0;
  p.mode1_table_pbits = (data[1] & 64) != 0;
  bc_encode_bc7(out, block, p);
  uint8_t raw[16];
  // The decoders below get raw input instead of encoder output, so they meet blocks no encoder
  // here need produce.
  std::memcpy(raw, block, 16);
  bc1_decode_block(raw, dec, true, data[1] & 3);
  bc4_decode_block(raw, dec, 4);
  // The two channels are written side by side, at offsets 0 and 1 of each four-byte pixel.
  bc5_decode_block(raw, dec, dec + 1, 4);
  return 0;
}

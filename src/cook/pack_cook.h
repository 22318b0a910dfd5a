// The pack cook's records. Only what the texture cook fills is here so far.
#pragma once

#include <cstdint>
#include <vector>

// One cooked picture: the blocks of every mip level, largest level first.
struct CookedTexture {
  int32_t format = 0;  // 1 BC1, 2 BC3, 3 BC7
  int32_t width = 0;
  int32_t height = 0;
  int32_t levels = 0;
  std::vector<uint8_t> blocks;
};

// Shared by the block-encoder tests and benchmarks: generated pictures, a
// BC7 decoder written for the tests alone, and PSNR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// kind: "gradient", "noise", "edges", "alpha_ramp", "smooth"
TestPicture make_test_picture(const std::string& kind, int width, int height, uint32_t seed = 1);
// The 4 x 4 block at (bx, by), edges repeated.
void picture_block(const TestPicture& pic, int bx, int by, uint8_t block[64]);
// PSNR over RGB (and A when `alpha`) of two same-sized RGBA buffers.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool alpha);

// Standard BC7 decoding of one block into 16 RGBA pixels; all eight modes.
void test_bc7_decode(const uint8_t block[16], uint8_t pixels[64]);

// Seeds for the save text harness: the texts of a few random images and
// of a full one. save_text_fuzz_seeds DIR
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "src/saves/saves.h"
#include "tests/fixtures/save_images.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  auto image = std::make_unique<SaveImage>();
  std::mt19937_64 rng(16);
  for (int k = 0; k < 4; ++k) {
    fixtures::random_save_image(*image, rng);
    std::ofstream(dir + "/seed" + std::to_string(k), std::ios::binary) << save_format_text(*image);
  }
  fixtures::full_save_image(*image);
  std::ofstream(dir + "/full", std::ios::binary) << save_format_text(*image);
  return 0;
}

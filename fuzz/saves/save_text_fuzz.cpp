// Slot files are the player's files: the save text reader on arbitrary
// bytes must not crash, and whatever it reads whole writes back into text
// that reads into the same image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "src/saves/saves.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto image = std::make_unique<SaveImage>();
  static auto back = std::make_unique<SaveImage>();
  std::string error;
  if (!save_read_text(std::string_view(reinterpret_cast<const char*>(data), size), *image, error)) return 0;
  if (!save_read_text(save_format_text(*image), *back, error)) std::abort();
  constexpr size_t from = offsetof(SaveImage, story);
  if (image->valid != back->valid || image->written != back->written ||
      std::memcmp(&image->story, &back->story, sizeof(SaveImage) - from) != 0)
    std::abort();
  return 0;
}

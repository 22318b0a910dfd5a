// Slot files are the player's files: the save text reader on arbitrary
// bytes must not crash, whatever it reads whole writes back into text that
// reads into the same image, and what its short way for the writer's layout
// reads the parsed reader reads alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "src/saves/saves.h"
#include "src/saves/saves_internal.h"

namespace {

bool same_image(const SaveImage& a, const SaveImage& b) {
  constexpr size_t from = offsetof(SaveImage, story);
  return a.valid == b.valid && a.written == b.written && std::memcmp(&a.story, &b.story, sizeof(SaveImage) - from) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto image = std::make_unique<SaveImage>();
  static auto back = std::make_unique<SaveImage>();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (save_read_layout(text, *back) && (!save_read_parsed(text, *image, error) || !same_image(*image, *back)))
    std::abort();
  if (!save_read_text(text, *image, error)) return 0;
  if (!save_read_text(save_format_text(*image), *back, error)) std::abort();
  if (!same_image(*image, *back)) std::abort();
  return 0;
}

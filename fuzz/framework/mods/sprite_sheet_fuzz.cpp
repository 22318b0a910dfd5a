// Sprite sheets from arbitrary bytes, as a downloaded mod may bring them: the
// reader never crashes, a success always has an image and at least one
// frame, and no grid makes more frames than the guard allows.
#include <cstdint>
#include <string>

#include "framework/mods/sprites.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  lumek::SpriteDef d;
  std::string error;
  if (!lumek::read_sprite_sheet_text(text, "/mods/m/graphics/fuzz.sprite", d, error)) {
    if (error != "image not specified") __builtin_trap();
    return 0;
  }
  // Rows are one per line at most, beside at most one grid of 65,536.
  if (d.image.empty() || d.frames.empty() || d.name.empty() || d.frames.size() > 65536 + size) __builtin_trap();
  return 0;
}

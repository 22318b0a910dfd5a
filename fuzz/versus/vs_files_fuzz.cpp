// A stored versus build is outside input (players copy these files around):
// one file's text through the reader. A text it takes must hold pad buttons
// 0..7 and survive the writer: written again, it reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/versus/vs_files.h"

namespace {

// The writer keeps a name up to its first -1 and drops what follows.
bool same_name(const int16_t* read, const int16_t* again, int count) {
  bool ended = false;
  for (int i = 0; i < count; ++i) {
    ended = ended || read[i] == -1;
    if (again[i] != (ended ? -1 : read[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  VsSave save;
  if (!vs_read_save_text(text, save)) return 0;
  for (int i = 3; i < kVsButtons; ++i)
    if (save.buttons[i] < 0 || save.buttons[i] > 7) std::abort();
  VsSave again;
  if (!vs_read_save_text(vs_save_text(save), again)) std::abort();
  if (!same_name(save.mech, again.mech, kVsMechGlyphs) || !same_name(save.chip_name, again.chip_name, kVsChipGlyphs) ||
      !same_name(save.pilot, again.pilot, kVsPilotGlyphs))
    std::abort();
  if (std::memcmp(&save.build, &again.build, sizeof save.build) != 0 || save.written != again.written ||
      std::memcmp(save.buttons, again.buttons, sizeof save.buttons) != 0)
    std::abort();
  return 0;
}

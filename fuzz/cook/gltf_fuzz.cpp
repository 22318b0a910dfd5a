// Arbitrary bytes as a model file next to a small buffer: the reader must
// fail cleanly or read, never crash, read out of bounds or allocate wildly.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "src/cook/plan/plan_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool buffer_written = [] {
    std::string bin(64, '\0');
    for (size_t i = 0; i < bin.size(); ++i) bin[i] = static_cast<char>(i * 37);
    return !fuzz::scratch_file("models/misc/m.bin", bin).empty();
  }();
  if (!buffer_written || fuzz::scratch_file("models/misc/m.gltf", data, size).empty()) return 0;
  ModelSet set;
  std::string error;
  read_gltf_model(fuzz::scratch_dir(), "models/misc/m.gltf", set, error);
  return 0;
}

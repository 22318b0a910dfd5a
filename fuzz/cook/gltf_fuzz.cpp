// Arbitrary bytes as a model file next to a small buffer: the reader must
// fail cleanly or read, never crash, read out of bounds or allocate wildly.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/cook/plan/plan_readers.h"

namespace {

const std::string& data_dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/dusk-gltf-fuzz-XXXXXX";
    std::string d = mkdtemp(tmpl) ? tmpl : "/tmp";
    std::string bin(64, '\0');
    for (size_t i = 0; i < bin.size(); ++i) bin[i] = static_cast<char>(i * 37);
    std::system(("mkdir -p " + d + "/models/misc").c_str());
    if (FILE* f = std::fopen((d + "/models/misc/m.bin").c_str(), "wb")) {
      std::fwrite(bin.data(), 1, bin.size(), f);
      std::fclose(f);
    }
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = data_dir();
  std::string path = dir + "/models/misc/m.gltf";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  ModelSet set;
  std::string error;
  read_gltf_model(dir, "models/misc/m.gltf", set, error);
  return 0;
}

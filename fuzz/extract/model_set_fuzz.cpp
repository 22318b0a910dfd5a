// parse_model_set on the input; a set it accepts goes on through
// write_gltf_model into a scratch folder of the harness's own.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "tools/extract/models/gltf_writer.h"
#include "tools/extract/models/model_set_reader.h"

namespace {

const std::string& scratch() {
  // Made once per process. The process id in the folder name keeps harnesses running side by side
  // from overwriting each other's output, while runs within one process reuse the same file.
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path dir =
        std::filesystem::path(tmp ? tmp : "/tmp") / ("model_set_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / "set.gltf").string();
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const XboxModelSet set = parse_model_set(std::span<const uint8_t>(data, size), error);
  // An empty set, refused or not, ends the run, as there is nothing to write.
  if (set.models.empty()) return 0;
  GltfModelInfo info;
  info.asset = 1;
  info.first_slot = 0;
  info.texture_folder = "../../textures/fuzz";
  info.texture_count = 4;
  // The input's length picks the flag, so both settings are reached without spending an input
  // byte: 101 bytes sets it, 100 clears it.
  info.part_colour = size % 2 == 1;
  // Any set the parser accepts must be writable, so a failure here aborts, including one caused by
  // an unwritable scratch folder.
  if (!write_gltf_model(scratch(), set, info, error)) std::abort();
  return 0;
}

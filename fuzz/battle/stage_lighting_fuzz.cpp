// The stage lighting reader over arbitrary table text in a core pack, then
// the frame values of every selector on every day of the moon's cycle: it
// loads or fails with the reader's message, never crashes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "src/battle/stage_lighting.h"
#include "src/packs/pack_file.h"
#include "src/render/frame_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchDir dir;
  PackBuilder b;
  b.add_entry(PACK_SEXP_TABLE, -1, "tables/stage_lighting.sexp", std::vector<uint8_t>(data, data + size));
  const std::string path = dir.path + "/core.pack";
  uint64_t written = 0;
  std::string error;
  PackFile core;
  if (!b.write(path, dir.path, 0, written, error) || !load_pack_file(path, core, error)) __builtin_trap();
  StageLighting lighting;
  if (!load_stage_lighting(core, lighting, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  for (int32_t selector = 0; selector < 8; ++selector) {
    for (uint32_t day = 0; day < 30; ++day) {
      FrameLighting out;
      FrameParams frame;
      scene_stage_lighting_params(lighting, selector, day, out, frame);
      if (out.record != &lighting.records[selector]) __builtin_trap();
    }
  }
  return 0;
}

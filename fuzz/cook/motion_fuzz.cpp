// Arbitrary bytes as a motion file: read tolerantly or fail on the parse.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "src/cook/plan/plan_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::scratch_file("m.sexp", data, size);
  if (path.empty()) return 0;
  MotionSet set;
  std::string error;
  pack_cook_read_motion_sexp(path, set, error);
  return 0;
}

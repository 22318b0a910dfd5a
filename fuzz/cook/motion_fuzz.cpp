// Arbitrary bytes as a motion file: read tolerantly or fail on the parse.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/cook/plan/plan_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char tmpl[] = "/tmp/dusk-motion-fuzz-XXXXXX";
    return std::string(mkdtemp(tmpl) ? tmpl : "/tmp") + "/m.sexp";
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  MotionSet set;
  std::string error;
  pack_cook_read_motion_sexp(path, set, error);
  return 0;
}

// The scripted pad reader over arbitrary text: read or fail with a message.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "src/world/machine/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::scratch_file("pad.script", data, size);
  if (path.empty()) return 0;
  InputScript script;
  std::string error;
  if (!sim_read_input_script(script, path, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  for (const InputScriptLine& l : script.lines)
    if (l.steps < 0) __builtin_trap();
  return 0;
}

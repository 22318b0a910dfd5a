// The pad script reader over arbitrary bytes: it reads, or fails with exactly
// one of its two messages (a line message names a line inside the file);
// then the script plays long past its end.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "src/world/machine/pad_script.h"

namespace {

bool is_line_message(const std::string& error, const std::string& path, size_t size, const uint8_t* data) {
  const std::string tail = ": want steps lx ly rx ry buttons";
  if (error.rfind(path + ":", 0) != 0 || error.size() <= path.size() + 1 + tail.size()) return false;
  if (error.compare(error.size() - tail.size(), tail.size(), tail) != 0) return false;
  const std::string number = error.substr(path.size() + 1, error.size() - tail.size() - path.size() - 1);
  if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) return false;
  size_t lines = 1;
  for (size_t i = 0; i + 1 < size; ++i) lines += data[i] == '\n';
  const size_t n = std::stoul(number);
  return n >= 1 && n <= lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::scratch_file("pad.script", data, size);
  if (path.empty()) return 0;
  PadScript script;
  std::string error;
  if (sim_read_input_script(script, path, error)) {
    if (!error.empty()) __builtin_trap();
  } else if (!is_line_message(error, path, size, data)) {
    __builtin_trap();
  }
  (void)sim_input_script_length(script);
  uint16_t held = 0;
  for (int i = 0; i < 100000; ++i) {
    PadState pad = sim_input_script_pad(script);
    if (pad.connected != 1 || pad.previous != held || pad.left_x < -32767 || pad.right_y < -32767) __builtin_trap();
    held = pad.buttons;
  }
  return 0;
}

/*
 * Reads a text script of timed pad inputs and plays it back one step a call. Reading fills the
 * lines; playback keeps its place in the script's own `line` and `step`, so each pad request
 * advances it.
 */
#include "src/world/machine/input_script.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

int16_t stick_value(float v) {
  // Written as a negated test because a NaN fails every comparison.
  if (!(v > -1.0f)) return -32767;  // NaN reads as the low end
  if (v >= 1.0f) return 32767;
  return static_cast<int16_t>(std::lround(v * 32767.0f));
}

}  // namespace

bool sim_read_input_script(InputScript& script, const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "can't read " + path;
    return false;
  }
  // Cleared only once the file is open; a bad line later leaves the earlier lines in place.
  script = InputScript{};
  std::string text;
  int line_no = 0;
  while (std::getline(in, text)) {
    ++line_no;
    size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::istringstream fields(text);
    InputScriptLine l;
    unsigned buttons = 0;
    // Hex applies to the buttons alone, since it is set after the decimal fields.
    if (!(fields >> l.steps >> l.lx >> l.ly >> l.rx >> l.ry >> std::hex >> buttons) || l.steps < 0 ||
        buttons > 0xFFFF) {
      error = path + ":" + std::to_string(line_no) + ": want steps lx ly rx ry buttons";
      return false;
    }
    l.buttons = static_cast<uint16_t>(buttons);
    script.lines.push_back(l);
  }
  return true;
}

int64_t sim_input_script_length(const InputScript& script) {
  int64_t n = 0;
  for (const auto& l : script.lines) n += l.steps;
  return n;
}

void sim_input_script_pad(PadState& out, InputScript& script) {
  out = PadState{};
  // Loops so that lines of 0 steps are passed over. A line of 3 steps serves three calls, and the
  // fourth moves on.
  while (script.line < script.lines.size() && script.step >= script.lines[script.line].steps) {
    ++script.line;
    script.step = 0;
  }
  // Past the end the pad stays at its defaults.
  if (script.line >= script.lines.size()) return;
  const InputScriptLine& l = script.lines[script.line];
  out.connected = 1;
  out.buttons = l.buttons;
  out.left_x = stick_value(l.lx);
  out.left_y = stick_value(l.ly);
  out.right_x = stick_value(l.rx);
  out.right_y = stick_value(l.ry);
  ++script.step;
}

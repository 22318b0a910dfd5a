// Scripted pads: text files of steps and pad values that stand in for a
// seat (--battle-script). Least form: lines of "steps lx ly rx ry buttons"
// (sticks -1.0..1.0, buttons in hex, # comments); the scripted input rules
// grow the format.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/world/pad.h"

struct InputScriptLine {
  int32_t steps = 0;
  float lx = 0, ly = 0, rx = 0, ry = 0;
  uint16_t buttons = 0;
};

struct InputScript {
  std::vector<InputScriptLine> lines;
  size_t line = 0;
  int32_t step = 0;
};

bool sim_read_input_script(InputScript& script, const std::string& path, std::string& error);
// Steps the whole script lasts.
int64_t sim_input_script_length(const InputScript& script);
// The pad of the script's next step; past the last line an idle, unconnected pad.
void sim_input_script_pad(PadState& out, InputScript& script);

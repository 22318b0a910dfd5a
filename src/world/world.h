// The battle world as the run set-up and the tick see it. Least form: the random
// index, the story progress and the scripted pad; the simulation grows here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/world/pad.h"

struct PackFile;

struct StoryProgress {
  int32_t day = 0;
  int32_t money = 0;
  uint8_t infinite_money = 0;  // one of the PC rules
};

struct World {
  uint32_t random_index = 0;
  StoryProgress story;
  World() = default;
};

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

inline constexpr int kRandomTableSize = 0x7FF;

bool sim_read_input_script(InputScript& script, const std::string& path, std::string& error);
int64_t sim_input_script_length(const InputScript& script);
void sim_input_script_pad(PadState& out, InputScript& script);
bool sim_load_random_table(const PackFile& core, std::string& error);
// The table sim_load_random_table kept (empty before it succeeded).
const std::vector<int32_t>& sim_random_table();

// Scripted pads: a text file of steps and pad values that stands in for a
// seat (--battle-script, and the viewer's --script). Read once before the
// fight, then played one pad a world step.
//
// File format, one record a line, "#" to the line's end a comment:
//   steps lx ly rx ry buttons
// steps is a decimal integer within 32 bits (0 or negative: skipped at play
// time, still counted in the length); the sticks are decimal numbers, clamped
// to -1.0..1.0 when played; buttons is hexadecimal with or without "0x" (its
// leading hex digits, at most 0xFFFFFFFF; the low 16 bits are played). Words
// after the sixth are ignored. A line whose first word is not such an integer
// (blank, comment) is skipped; lines count from 1 including skipped ones.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/world/pad.h"

struct PadScriptLine {
  int32_t steps = 0;
  float lx = 0, ly = 0, rx = 0, ry = 0;  // may be outside -1..1 or infinite; never NaN from the reader
  uint32_t buttons = 0;                  // as read; the pad takes the low 16 bits
};

struct PadScript {
  std::vector<PadScriptLine> lines;
  int32_t line = 0;           // current line
  int32_t line_step = 0;      // steps taken from it
  uint16_t prev_buttons = 0;  // buttons of the last pad played
};

// Appends the file's lines to script.lines. Fails with "can't open <path>",
// or "<path>:<line>: want steps lx ly rx ry buttons" for a line with a good
// step count but bad or missing fields (the lines before it stay appended).
bool sim_read_input_script(PadScript& script, const std::string& path, std::string& error);
// Sum of every line's steps, negative counts included, saturated to 32 bits.
int32_t sim_input_script_length(const PadScript& script);
// The pad of the current step, then one step on. Past the last line: a
// connected idle pad (the first of them reports the last buttons released).
PadState sim_input_script_pad(PadScript& script);

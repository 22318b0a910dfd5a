// The pad rules the simulation applies to its own copies of the seats' pad
// words: button auto-repeat, stick to D-pad directions, and cursor stepping.
// The game input advances every PadState with the same rules.
//
// Cadence: the updates a second of the caller's screen (the simulation passes
// 30). Repeat timing scales with it; counters are 16-bit and wrap.
#pragma once
#include <cstdint>

#include "src/world/pad.h"

// 12 bytes: `previous` is kept by the caller, `spare` zeroed by it.
struct ButtonRepeat {
  uint16_t previous = 0;
  uint16_t held = 0;
  uint16_t pressed = 0;
  uint16_t spare = 0;
  uint16_t repeat = 0;  // output
  uint16_t repeat_counter = 0;
};

// 16 bytes: a stick and its direction words (D-pad values: up 1, down 2,
// left 4, right 8).
struct StickRepeat {
  int16_t x = 0, y = 0;
  uint16_t previous = 0;
  uint16_t dirs = 0;
  uint16_t pressed = 0;
  uint16_t released = 0;
  uint16_t repeat = 0;
  uint16_t repeat_counter = 0;
};

static_assert(sizeof(ButtonRepeat) == 12 && sizeof(StickRepeat) == 16);

// Flags of input_pad_step_cursor (and the game's list stepper).
enum : unsigned {
  kStepHorizontal = 0x01,  // right +1, left -1; otherwise down +1, up -1
  kStepRepeat = 0x02,      // read the repeat words, not the pressed words
  kStepWrapFresh = 0x04,   // wrap past either end on a fresh press only
  kStepWrap = 0x08,        // always wrap
  kStepLeftStick = 0x10,   // also follow the left stick's directions
  kStepRightStick = 0x20,  // also follow the right stick's directions
  kStepIgnoreDpad = 0x40,  // leave the D-pad out
};

// repeat = pressed on a press; later `held` at the repeat ticks: the first
// tick 20 steps at cadence 60 after the press, then every `offset` steps (x 60
// / cadence below 60).
void input_repeat_buttons(ButtonRepeat& r, int offset, int cadence);

// Direction words from x and y (a direction past +-63 counts), pressed and
// released, and their repeat; a stick pushed far (excess 0x6000) repeats
// twice as fast.
void input_stick_to_dpad(StickRepeat& s, int cadence);

// Moves `cursor` over first .. first + count - 1 by the pad's directions;
// writes the new cursor and returns the signed step taken. A negative count
// counts as 0 (a single item).
int input_pad_step_cursor(const PadState& pad, int& cursor, int first, int count, unsigned flags);

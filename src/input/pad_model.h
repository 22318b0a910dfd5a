// The console pad model as the game advances and reads it: one PadState per
// seat (the record lives with the world, which replays it), advanced once per
// fixed step from the seat's raw pad words, and the tests every menu uses.
// Menus accept with Start or A and cancel with Back or B in the pressed word.
#pragma once
#include <cstdint>

#include "src/world/pad.h"
#include "src/world/pad_ops.h"

// The raw pad words of one seat for one step.
struct PadSample {
  uint8_t connected = 0;
  uint8_t reserved = 0;
  uint16_t buttons = 0;                                      // D-pad, Start, Back, stick clicks (bits 0-7)
  uint8_t analog[8] = {};                                    // A, B, X, Y, Black, White, left and right trigger
  int16_t left_x = 0, left_y = 0, right_x = 0, right_y = 0;  // y positive up
};

inline constexpr uint16_t kPadAcceptMask = 0x0110;    // Start or A
inline constexpr uint16_t kPadCancelMask = 0x0220;    // Back or B
inline constexpr uint16_t kPadTriggerChord = 0xC0C0;  // stick clicks and triggers
inline constexpr int kAnalogButtonThreshold = 63;     // an analog byte this high is a held button

// Advances the seat by one fixed step at the screen's cadence; a sample with
// connected 0 clears the whole record.
void input_update_pad_state(PadState& pad, const PadSample& sample, int cadence);
// Zeroes every field but `connected`.
void input_clear_pad_state(PadState& pad);

bool input_pad_accept_pressed(const PadState& pad);
bool input_pad_cancel_pressed(const PadState& pad);
bool input_pad_start_pressed(const PadState& pad);
bool input_pad_back_pressed(const PadState& pad);
bool input_pad_trigger_chord_held(const PadState& pad);

// Moves the cursor of a scrolling list of `count` rows, `visible` shown from
// `top` (cyclic), the cursor `row` rows below `top`; writes row, top and the
// step and returns the new absolute index. A count below 1 moves nothing.
int input_pad_step_list(const PadState& pad, int& row, int& top, int first, int count, int visible, unsigned flags,
                        int& step);

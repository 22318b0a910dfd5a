/*
 * Advances a pad's state by one sample and moves a list cursor by it. An update merges digital and
 * analog buttons into one mask, finds the pressed and released edges against the last update's
 * mask, then works out repeats for the buttons and for each stick read as directions. The pressed
 * queries read those edges, which the next update replaces.
 */
#include "src/input/pad_model.h"

namespace {

constexpr uint16_t kSampleButtonBits = 0x00FF;

void advance_stick(int16_t x, int16_t y, uint16_t& previous, uint16_t& dirs, uint16_t& pressed, uint16_t& released,
                   uint16_t& repeat, uint16_t& counter, int cadence) {
  StickRepeat s{x, y, previous, dirs, pressed, released, repeat, counter};
  input_stick_to_dpad(s, cadence);
  previous = s.previous;
  dirs = s.dirs;
  pressed = s.pressed;
  released = s.released;
  repeat = s.repeat;
  counter = s.repeat_counter;
}

// The % operator keeps the sign of v: -1 % 5 is -1, which becomes 4 here. n must be above 0.
int positive_mod(int v, int n) {
  const int m = v % n;
  return m < 0 ? m + n : m;
}

}  // namespace

void input_update_pad_state(PadState& pad, const PadSample& sample, int cadence) {
  if (sample.connected == 0) {
    // A disconnect drops the whole state, so no button history or repeat count carries over to the
    // next connection.
    pad = PadState{};
    return;
  }
  pad.connected = 1;
  // Has to be taken before buttons is overwritten below, or there would be no edges to find.
  pad.previous = pad.buttons;
  for (int i = 0; i < 8; ++i) pad.analog[i] = sample.analog[i];
  pad.left_x = sample.left_x;
  pad.left_y = sample.left_y;
  pad.right_x = sample.right_x;
  pad.right_y = sample.right_y;

  // Only the low byte comes from the sample's mask. Analog button i then sets bit 8 + i: analog[0]
  // gives 0x100, analog[7] 0x8000.
  uint16_t buttons = sample.buttons & kSampleButtonBits;
  for (int i = 0; i < 8; ++i)
    if (sample.analog[i] >= kAnalogButtonThreshold) buttons |= static_cast<uint16_t>(0x100u << i);
  pad.buttons = buttons;
  // With 0x3 held before and 0x6 now, pressed is 0x4 and released is 0x1.
  pad.pressed = pad.buttons & ~pad.previous;
  pad.released = pad.previous & ~pad.buttons;

  ButtonRepeat r{pad.previous, pad.buttons, pad.pressed, 0, pad.repeat, pad.repeat_counter};
  input_repeat_buttons(r, 2, cadence);
  pad.repeat = r.repeat;
  pad.repeat_counter = r.repeat_counter;

  advance_stick(pad.left_x, pad.left_y, pad.left_previous, pad.left_dirs, pad.left_pressed, pad.left_released,
                pad.left_repeat, pad.left_repeat_counter, cadence);
  advance_stick(pad.right_x, pad.right_y, pad.right_previous, pad.right_dirs, pad.right_pressed, pad.right_released,
                pad.right_repeat, pad.right_repeat_counter, cadence);
}

void input_clear_pad_state(PadState& pad) {
  const uint8_t connected = pad.connected;
  pad = PadState{};
  pad.connected = connected;
}

bool input_pad_accept_pressed(const PadState& pad) { return (pad.pressed & kPadAcceptMask) != 0; }
bool input_pad_cancel_pressed(const PadState& pad) { return (pad.pressed & kPadCancelMask) != 0; }
bool input_pad_start_pressed(const PadState& pad) { return (pad.pressed & kPadStart) != 0; }
bool input_pad_back_pressed(const PadState& pad) { return (pad.pressed & kPadBack) != 0; }
// Needs every bit of the mask held, where the queries above pass with any one bit of theirs.
bool input_pad_trigger_chord_held(const PadState& pad) { return (pad.buttons & kPadTriggerChord) == kPadTriggerChord; }

int input_pad_step_list(const PadState& pad, int& row, int& top, int first, int count, int visible, unsigned flags,
                        int& step) {
  int index = top + row;
  if (count < 1) {  // nothing to move over (and no modulo by zero)
    step = 0;
    return index;
  }
  // The visible window may run past the end of the list: with count 10, top 8 and row 3, index 11
  // means entry 1.
  if (index >= 0) index %= count;
  step = input_pad_step_cursor(pad, index, first, count, flags);
  if (step == 0) return index;
  const int r = row + step;
  if (visible < count) {
    if (r >= 0 && r < visible) {
      row = r;
    } else {
      int delta;
      if (r < 0) {
        row = 0;
        delta = r;
      } else {
        row = visible - 1;
        // The cursor stays on the edge row and the list scrolls by the excess. With visible 5,
        // count 12, top 3, row 4 and step 1, r is 5, delta 1 and top 4, so entry 8 is returned.
        delta = r - visible + 1;
      }
      top = positive_mod(top + delta, count);
    }
  } else {
    // The whole list fits, so top stays put and a step past either end lands on the opposite end.
    row = r < 0 ? count - 1 : (r >= count ? 0 : r);
  }
  return positive_mod(top + row, count);
}

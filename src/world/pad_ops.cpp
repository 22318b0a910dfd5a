/*
 * Turns held buttons and stick positions into timed repeat words, and pad words into cursor moves.
 * Buttons and sticks share one counter rule, so they differ only in how far the counter falls back
 * after a repeat. The stick conversion must see its last direction word still in dirs, since
 * presses and releases come from comparing the two.
 */
#include "src/world/pad_ops.h"

#include <algorithm>

namespace {

struct Cadence {
  uint16_t mul, third;
};

Cadence cadence_of(int cadence) {
  // At cadence 30 this gives 2 and 10, at 60 it gives 1 and 20, so both reach a first repeat at
  // count 20. The range test also keeps a cadence of 0 from dividing.
  const int mul = cadence >= 1 && cadence <= 59 ? 60 / cadence : 1;
  return {static_cast<uint16_t>(mul), static_cast<uint16_t>(cadence / 3)};
}

// The shared repeat rule: the counter is reset to mul x (third - back) after
// each repeat tick (16-bit arithmetic, as the console's counters).
void repeat_word(uint16_t pressed, uint16_t held, uint16_t& repeat, uint16_t& counter, int cadence, int back) {
  const Cadence c = cadence_of(cadence);
  repeat = 0;
  if (pressed != 0) {
    counter = 0;
    repeat = pressed;
  } else if (held != 0) {
    ++counter;
    if (counter >= static_cast<uint16_t>(c.mul * c.third)) {
      repeat = held;
      // At cadence 30 a back of 2 resets the counter to 16, so the next repeat comes 4 steps
      // later; a back of 1 resets it to 18, for 2 steps.
      counter = static_cast<uint16_t>(c.mul * (c.third - back));
    }
  }
}

constexpr int kStickThreshold = 64;
constexpr int kFarExcess = 0x6000;

}  // namespace

void input_repeat_buttons(ButtonRepeat& r, int offset, int cadence) {
  repeat_word(r.pressed, r.held, r.repeat, r.repeat_counter, cadence, offset);
}

void input_stick_to_dpad(StickRepeat& s, int cadence) {
  s.previous = s.dirs;
  s.dirs = 0;
  // Both axes add to the excess, so a diagonal reaches the fast rate sooner: 12351 on each axis is
  // enough, against 24639 on one.
  int excess = 0;
  if (s.x >= kStickThreshold) s.dirs |= kPadRight, excess += s.x - 63;
  if (s.x <= -kStickThreshold) s.dirs |= kPadLeft, excess += -s.x - 63;
  if (s.y >= kStickThreshold) s.dirs |= kPadUp, excess += s.y - 63;
  if (s.y <= -kStickThreshold) s.dirs |= kPadDown, excess += -s.y - 63;
  s.pressed = s.dirs & ~s.previous;
  s.released = s.previous & ~s.dirs;
  repeat_word(s.pressed, s.dirs, s.repeat, s.repeat_counter, cadence, excess >= kFarExcess ? 1 : 2);
}

int input_pad_step_cursor(const PadState& pad, int& cursor, int first, int count, unsigned flags) {
  count = std::max(count, 0);
  const int last = count == 0 ? first : first + count - 1;
  const int old = cursor;
  const bool use_repeat = (flags & kStepRepeat) != 0;
  const uint16_t inc = (flags & kStepHorizontal) ? kPadRight : kPadDown;
  const uint16_t dec = (flags & kStepHorizontal) ? kPadLeft : kPadUp;

  struct Source {
    bool on;
    uint16_t word, pressed;
  };
  const Source sources[] = {
      {(flags & kStepIgnoreDpad) == 0, use_repeat ? pad.repeat : pad.pressed, pad.pressed},
      {(flags & kStepLeftStick) != 0, use_repeat ? pad.left_repeat : pad.left_pressed, pad.left_pressed},
      {(flags & kStepRightStick) != 0, use_repeat ? pad.right_repeat : pad.right_pressed, pad.right_pressed},
  };
  int target = old;
  bool fresh = false;
  // Each enabled source counts separately: D-pad and stick together move two items, and opposite
  // directions cancel. fresh reads the pressed words even in repeat mode, so a held direction can
  // be stopped at the end.
  for (const Source& s : sources) {
    if (!s.on) continue;
    if (s.word & inc) ++target;
    if (s.word & dec) --target;
    fresh = fresh || (s.pressed & (inc | dec)) != 0;
  }

  const bool wrap = count >= 2 && ((flags & kStepWrap) || ((flags & kStepWrapFresh) && fresh));
  if (!wrap) {
    cursor = std::clamp(target, first, last);
    return cursor - old;
  }
  // The returned step keeps the direction of travel across the wrap. With items 0..4, going up
  // from 0 lands on 4 and returns 4 - (0 + 5) = -1.
  if (target < first) {
    cursor = last;
    return last - (old + count);
  }
  if (target <= last) {
    cursor = target;
    return target - old;
  }
  cursor = first;
  return first - (old - count);
}

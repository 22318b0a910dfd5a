// Rumble: when a seated player's machine takes damage, that player's pads
// shake in a three-phase pattern whose strength and length follow the damage.
// After each fight step the run loop starts patterns from the step's rumble
// events and advances every seat's pattern by one step; the pattern is re-sent
// each step with a 100 ms duration, so a pad shakes only while steps run.
// Presentation only: the simulation never reads this state.
//
// KESTRELGRIND_RUMBLE_TRACE (any value, read once per run) prints every start
// and send on standard output.
#pragma once
#include <cstdint>

struct World;
namespace lumek {
class Framework;
}

struct RumblePhase {
  int32_t steps = 0;  // duration in steps
  int32_t low = 0;    // low-frequency motor 0..65535
  int32_t high = 0;   // high-frequency motor 0..65535
};

struct RumbleSeat {
  RumblePhase phases[3];
  int32_t phase = -1;         // running phase 0..2, -1 none
  int32_t counter = 0;        // steps left in the phase or in the gap after it
  bool gap = false;           // the two silent steps after a phase run
  bool sending = false;       // the last call sent non-zero levels
  bool retired_seen = false;  // last value seen of the fighter's retired flag
};

struct RumbleState {
  RumbleSeat seats[4];
};

// Stops the seats whose fighter just retired and starts patterns from the
// step's rumble events (a later event of a seat replaces the pattern).
void input_rumble_from_damage(RumbleState& state, lumek::Framework& framework, const World& world);
// Advances every seat by one step and sends its levels; `enabled` false sends
// one (0, 0) and lets the pattern run on silently.
void input_step_rumble(RumbleState& state, lumek::Framework& framework, bool enabled);
// Silences every seat and clears its pattern (at a fight's end or pause).
void input_stop_rumble(RumbleState& state, lumek::Framework& framework);

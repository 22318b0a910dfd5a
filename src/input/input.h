// Game input and seats, for the run loop and main: one include for the
// module's headers. Least form left: the rumble record, which does nothing
// until rumble is built.
#pragma once
#include <cstdint>

#include "src/input/aim.h"
#include "src/input/calibration.h"
#include "src/input/pad_model.h"
#include "src/input/registration.h"
#include "src/input/seat_pads.h"
#include "src/input/seats.h"
#include "src/input/virtual_pads.h"

namespace lumek {
class Framework;
}
struct State;

struct RumbleRecord {
  int32_t pattern[4] = {};
};

void input_stop_rumble(RumbleRecord& rumble, lumek::Framework& fw);
void input_rumble_from_damage(RumbleRecord& rumble, lumek::Framework& fw, State& state);
void input_step_rumble(RumbleRecord& rumble, lumek::Framework& fw, bool vibration_off);

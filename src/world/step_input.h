// The input of one world step (268 bytes), built by the battle tick and
// recorded byte for byte by the fight recorder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "src/world/pad.h"

// Per seat, handed with its pad to the fighter motion step: the mouse look
// added to the stick values (16.16).
struct SeatExtras {
  int32_t look_dx = 0;
  int32_t look_dy = 0;
};

struct StepInput {
  int8_t fly_axes[3] = {};  // strafe, rise, forward: -1, 0 or 1
  uint8_t fly_speed = 0;    // 2^(2s+14) units a step; above 16 counts as 16
  int32_t look_yaw = 0;     // free-camera angle increments
  int32_t look_pitch = 0;
  PadState pads[4];
  SeatExtras seat_extras[4];
  int32_t script_done = -1;    // request count of the event script just finished, -1 none
  uint32_t test_commands = 0;  // route test command bits
};

static_assert(sizeof(SeatExtras) == 8);
static_assert(sizeof(StepInput) == 268);
static_assert(offsetof(StepInput, pads) == 12 && offsetof(StepInput, seat_extras) == 228 &&
              offsetof(StepInput, script_done) == 260 && offsetof(StepInput, test_commands) == 264);
static_assert(std::has_unique_object_representations_v<StepInput>);

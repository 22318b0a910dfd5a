// One seat's pad as the game reads it for a step.
#pragma once
#include <cstdint>

struct PadState {
  uint16_t buttons = 0;
  uint16_t pressed = 0;
  uint16_t repeat = 0;
  uint16_t released = 0;
  float sticks[4] = {0, 0, 0, 0};
  float triggers[2] = {0, 0};
  uint8_t connected = 0;
  uint8_t end = 0;  // a scripted pad ran past its last line
  uint8_t spare[16] = {};
};

inline constexpr uint16_t kPadStart = 0x10;

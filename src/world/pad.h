// One seat's console pad as a step reads it. Four of these lie back to back
// in the recorded StepInput, so the order and widths are fixed (54 bytes,
// little-endian, one reserved byte). Building them from devices is the game
// input's work; the simulation only reads them.
#pragma once
#include <cstdint>
#include <type_traits>

struct PadState {
  uint8_t connected = 0;  // 1 while a device feeds the seat
  uint8_t reserved = 0;
  uint16_t previous = 0;  // buttons of the step before
  uint16_t buttons = 0;
  uint16_t pressed = 0;   // set this step, clear the step before
  uint16_t released = 0;  // clear this step, set the step before
  uint16_t repeat = 0;    // auto-repeat word
  uint16_t repeat_counter = 0;
  uint8_t analog[8] = {};          // A, B, X, Y, Black, White, left trigger, right trigger
  int16_t left_x = 0, left_y = 0;  // -32767..32767, x right, y up
  uint16_t left_previous = 0;      // direction words: up 1, down 2, left 4, right 8
  uint16_t left_dirs = 0;
  uint16_t left_pressed = 0;
  uint16_t left_released = 0;
  uint16_t left_repeat = 0;
  uint16_t left_repeat_counter = 0;
  int16_t right_x = 0, right_y = 0;
  uint16_t right_previous = 0;
  uint16_t right_dirs = 0;
  uint16_t right_pressed = 0;
  uint16_t right_released = 0;
  uint16_t right_repeat = 0;
  uint16_t right_repeat_counter = 0;
};

static_assert(sizeof(PadState) == 54 && alignof(PadState) == 2);
static_assert(std::has_unique_object_representations_v<PadState>);

inline constexpr uint16_t kPadUp = 0x1;
inline constexpr uint16_t kPadDown = 0x2;
inline constexpr uint16_t kPadLeft = 0x4;
inline constexpr uint16_t kPadRight = 0x8;
inline constexpr uint16_t kPadStart = 0x10;
inline constexpr uint16_t kPadBack = 0x20;
inline constexpr uint16_t kPadLeftClick = 0x40;
inline constexpr uint16_t kPadRightClick = 0x80;
inline constexpr uint16_t kPadA = 0x100;
inline constexpr uint16_t kPadB = 0x200;

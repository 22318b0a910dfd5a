// What the menu runtime keeps for the framework core: notifications and the
// per-frame input snapshot. Dear ImGui's capture flags are the debug host's
// (framework/debug/debug.h). The event intake and the input poll live in
// lumek/menu_input.h, which needs SDL; what works on the whole context is
// declared with the context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumek {

struct MenuToast {
  std::string text;
  float elapsed = 0.0f;
  float duration = 1.8f;
  bool sticky = false;
  int32_t kind = 0;
};

inline constexpr size_t kMaxToasts = 8;

// One open gamepad as the last poll read it.
struct GamepadSnapshot {
  uint32_t instance_id = 0;  // the SDL joystick instance id the pad table holds it under
  float axes[6] = {};        // SDL's axis order, raw value / 32767 (so -32768 reads a little below -1)
  uint8_t buttons[26] = {};  // SDL's button order, 1 = down; SDL2 has 21, the rest stay 0
};

// The device state every input query of the frame reads; refreshed once a
// frame by menu_poll_input_state, all zero at construction.
struct InputSnapshot {
  uint8_t keys[512] = {};                 // SDL keyboard state by scancode, non-zero = down
  int32_t mouse_x = 0, mouse_y = 0;       // window pixels, truncated toward zero
  int32_t mouse_dx = 0, mouse_dy = 0;     // motion since the previous poll
  uint32_t mouse_buttons = 0;             // SDL's button mask, bit 0 = left
  int32_t wheel = 0;                      // running sum of vertical notches; only menu_add_wheel changes it
  float mouse_window_norm[2] = {};        // over the window, -1 .. 1 per axis
  float mouse_render_norm[2] = {};        // over the render target, -1 .. 1 per axis
  float mouse_render_px[2] = {};          // render-target pixels
  bool mouse_over_render = false;         // the mouse lies over the presented render target
  std::vector<GamepadSnapshot> gamepads;  // one per open pad, rebuilt every poll

  // Kept by the poll for the wheel axis, which reads the notches taken
  // between the last two polls: the running sum alone would hold the axis at
  // full once ten notches went one way.
  int32_t wheel_at_poll = 0;    // `wheel` as the last poll saw it
  int32_t wheel_this_poll = 0;  // notches between the last two polls
};

struct MenuRuntime {
  bool text_editing = false;
  // This frame's held navigation buttons: up, down, left, right, confirm,
  // back, previous tab, next tab.
  bool buttons[8] = {};
};

}  // namespace lumek

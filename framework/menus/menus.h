// What the menu runtime keeps for the framework core: notifications, the
// per-frame input snapshot and the input capture conditions. The event
// intake and the input poll live in lumek/menu_input.h, which needs SDL;
// what works on the whole context is declared with the context.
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

struct GamepadSnapshot {
  int32_t device = 0;
  float axes[6] = {};
  uint8_t buttons[26] = {};
};

struct InputSnapshot {
  uint8_t keyboard[512] = {};
  uint32_t mouse_buttons = 0;
  int32_t mouse_x = 0, mouse_y = 0;  // whole window pixels
  int32_t wheel_total = 0;
  float mouse_window[2] = {};  // -1 .. 1 over the framework's window
  float mouse_render[2] = {};  // render target pixels
  uint8_t mouse_over_render = 0;
  std::vector<GamepadSnapshot> gamepads;
};

struct MenuRuntime {
  bool text_editing = false;
  // This frame's held navigation buttons: up, down, left, right, confirm,
  // back, previous tab, next tab.
  bool buttons[8] = {};
};

// Dear ImGui's capture flags; false while the framework's Dear ImGui layer is
// not up, which it never is in this program.
bool menu_imgui_wants_mouse();
bool menu_imgui_wants_keyboard();

}  // namespace lumek

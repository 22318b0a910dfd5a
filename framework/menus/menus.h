// What the menu runtime keeps for the framework core: notifications, the
// per-frame input snapshot and the input capture conditions. The event
// intake and the input poll live in menus/input.h, which needs SDL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumek {

struct FrameworkContext;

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

void menu_set_nav_buttons(FrameworkContext& ctx, const bool (&buttons)[8]);

void menu_toast(FrameworkContext& ctx, std::string text);
void menu_toast_kind(FrameworkContext& ctx, std::string text, int32_t kind);
void menu_update_toasts(FrameworkContext& ctx, float dt);

// Dear ImGui's capture flags; false while the framework's Dear ImGui layer is
// not up, which it never is in this program.
bool menu_imgui_wants_mouse();
bool menu_imgui_wants_keyboard();

}  // namespace lumek

namespace lumek {
// Registers the framework's own settings rows (and loads their stored values).
void menu_register_settings(FrameworkContext& ctx);
}  // namespace lumek

// What the menu runtime keeps for the framework core: notifications, the
// per-frame input snapshot and the runtime's record. Dear ImGui's capture flags are the debug host's
// (framework/debug/debug.h). The event intake and the input poll live in
// lumek/menu_input.h, which needs SDL; what works on the whole context is
// declared with the context.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/layouts/layouts.h"
#include "framework/menus/menu_stack.h"

namespace lumek {

// What a notice reports; the kind picks its colour and how long it shows.
enum MenuToastKind : int32_t {
  kToastInfo = 0,     // shown 1.8 s
  kToastSuccess = 1,  // shown 1.8 s
  kToastWarning = 2,  // shown 1.8 s
  kToastError = 3,    // shown 2.4 s
  kToastNotice = 4,   // shown 1.8 s
};

struct MenuToast {
  std::string text;
  float elapsed = 0.0f;   // seconds shown so far
  float duration = 1.8f;  // a negative value never expires
  bool sticky = false;    // never expires while set
  int32_t kind = kToastInfo;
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

// The eight navigation buttons the host sets each frame.
enum MenuNavButton : int32_t {
  kNavUp = 0,
  kNavDown = 1,
  kNavLeft = 2,
  kNavRight = 3,
  kNavConfirm = 4,
  kNavBack = 5,
  kNavPrevTab = 6,
  kNavNextTab = 7,
};

// Held-direction repeat: first after 0.32 s, then every 0.08 s.
struct RepeatTimer {
  bool held = false;
  bool repeating = false;
  float elapsed = 0.0f;  // seconds since the press or the last repeat
};

// The menu runtime's record: the last build of the top page with its
// rectangles, focus, text editing, pointer hover, held-direction repeats,
// slider drags and the eased focus markers. Main thread only.
struct MenuRuntime {
  int32_t layout_id = 0;          // layout of the current page
  int32_t width = 0, height = 0;  // page size given to the last pass
  std::vector<MenuItem> items;    // copy of the last build
  std::vector<LayoutRect> rects;  // one per item, same order
  uint32_t focus = 0;             // focused item id, 0 = none
  bool prev_buttons[8] = {};      // navigation buttons of the last pass
  bool buttons[8] = {};           // this frame's, a MenuNavButton each
  bool shown = false;             // a page was open during the last update
  bool left_was_down = false;     // left mouse button in the last pass
  std::string* edit_target = nullptr;
  int32_t edit_max = 0;        // bytes; 0 or less: no limit
  bool text_input_on = false;  // the runtime started SDL text input
  LayoutRect focus_rect;
  bool focus_rect_valid = false;
  MenuRgba focus_accent;
  bool focus_accent_valid = false;
  bool editing = false;
  uint32_t edit_item = 0;
  float caret_time = 0.0f;                                  // seconds since editing started
  bool edit_second = false;                                 // editing text2 rather than text
  std::unordered_map<uint32_t, uint32_t> remembered_focus;  // page id -> item id
  uint32_t page_id = 0;                                     // page on top, 0 when none
  bool hover_on = true, hover_waiting = false;
  int32_t hover_anchor[2] = {};  // window position where hover began waiting
  int32_t mouse_pos[2] = {};     // window position seen by the last pass
  RepeatTimer repeat[4];         // up, down, left, right
  uint32_t drag_item = 0;        // slider being dragged, 0 = none
  // Set only while a slider's `activate` runs for a pointer release, so its
  // callback can tell the release from a plain confirm.
  bool pointer_value_set = false;
  float pointer_value = 0.0f;
  bool pointer_commit = false;
  float marker_pos[2][2] = {};  // eased left and right focus markers
  float marker_target[2][2] = {};
  bool marker_placed = false;
  float marker_time = 0.0f;  // seconds the markers have been shown
};

}  // namespace lumek

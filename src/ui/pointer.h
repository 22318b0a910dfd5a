// The mouse pointer over the 640 x 480 screens: it follows the mouse,
// collects presses, releases, right clicks and wheel steps between ticks,
// latches them for the screens once a tick, hides when a key, pad button or
// stick is used, and tests hit rectangles moved the way the anchors move the
// items they cover.
#pragma once
#include <cstdint>

#include "src/render/render.h"
#include "src/ui/anchors.h"

union SDL_Event;

struct UiPointer {
  float x = -1, y = -1;
  uint8_t visible = 0;
  // Latched by end_frame; the screens (and the run loop's scripted input) use these.
  uint8_t moved = 0, pressed = 0, right_click = 0;
  int32_t wheel = 0;
  uint8_t held = 0;  // left button down, pressed while visible
  uint8_t released = 0;
  // Collected from events since the last latch.
  uint8_t moved_event = 0, pressed_event = 0, right_event = 0, released_event = 0;
  int32_t wheel_steps = 0;
  const UiRect* hover_list = nullptr;
  int32_t hover_index = -1;
  const AnchorScreen* screen = nullptr;
  ViewFit fit{1, 0, 0, 0, 0, 0};

  void end_frame();
  bool over_rect(const UiRect& rect) const;
  // Index of the first of n rectangles under the pointer; -1 for none, no
  // list or a hidden pointer.
  int32_t pick_rect(const UiRect* rects, int32_t n) const;
};

// Window point (points) to 640 x 480 units in a window of w x h points.
void ui_pointer_map(float wx, float wy, int w, int h, float* x, float* y);
// One SDL event of the frame; the window's size maps mouse positions.
void ui_pointer_event(UiPointer& pointer, const SDL_Event& event, SDL_Window* window);

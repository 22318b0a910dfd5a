/*
 * Turns SDL events into pointer state in two stages. ui_pointer_event gathers clicks, movement and
 * wheel steps in the event fields, and end_frame copies them to the latched fields and clears
 * them, so each is seen for one tick. Position, visibility and held change at once.
 */
#include "src/ui/pointer.h"

#include <SDL.h>

#include <algorithm>

void ui_pointer_map(float wx, float wy, int w, int h, float* x, float* y) {
  float fw = static_cast<float>(w), fh = static_cast<float>(h);
  float s = std::min(fw / 640.0f, fh / 480.0f);
  *x = (wx - (fw - 640.0f * s) / 2.0f) / s;
  *y = (wy - (fh - 480.0f * s) / 2.0f) / s;
}

namespace {

void map_event_point(UiPointer& p, SDL_Window* window, int32_t ex, int32_t ey) {
  int w = 1, h = 1;
  if (window) SDL_GetWindowSize(window, &w, &h);
  // Keeps the scale above zero, since ui_pointer_map divides by it.
  if (w <= 0 || h <= 0) w = h = 1;
  ui_pointer_map(static_cast<float>(ex), static_cast<float>(ey), w, h, &p.x, &p.y);
}

}  // namespace

void ui_pointer_event(UiPointer& p, const SDL_Event& event, SDL_Window* window) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_CONTROLLERBUTTONDOWN:
      p.visible = 0;
      p.hover_index = -1;
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (event.caxis.value > 16384 || event.caxis.value < -16384) p.visible = 0;
      break;
    case SDL_MOUSEMOTION: {
      float ox = p.x, oy = p.y;
      map_event_point(p, window, event.motion.x, event.motion.y);
      // A motion event that maps to the same point is ignored unless it brings back a hidden
      // pointer.
      if (p.x != ox || p.y != oy || !p.visible) {
        p.visible = 1;
        p.moved_event = 1;
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      map_event_point(p, window, event.button.x, event.button.y);
      if (event.button.button == SDL_BUTTON_RIGHT) p.right_event = 1;
      if (event.button.button == SDL_BUTTON_LEFT) {
        // A left press while the pointer is hidden does not count, and its release is then not
        // reported either.
        p.held = p.visible;
        p.pressed_event = p.visible;
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button != SDL_BUTTON_LEFT) break;
      map_event_point(p, window, event.button.x, event.button.y);
      p.released_event = p.held;
      p.held = 0;
      break;
    case SDL_MOUSEWHEEL:
      if (event.wheel.y > 0)
        ++p.wheel_steps;
      else if (event.wheel.y < 0)
        --p.wheel_steps;
      break;
    default:
      break;
  }
}

void UiPointer::end_frame() {
  moved = moved_event;
  pressed = pressed_event;
  right_click = right_event;
  released = released_event;
  wheel = wheel_steps;
  moved_event = pressed_event = right_event = released_event = 0;
  wheel_steps = 0;
}

bool UiPointer::over_rect(const UiRect& rect) const {
  if (!visible) return false;
  // The rectangle is shifted like the item it covers. Its right and bottom edges are outside, so
  // touching rectangles do not both match.
  UiRect r = anchor_shift_box(screen, fit, rect);
  return r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1;
}

int32_t UiPointer::pick_rect(const UiRect* rects, int32_t n) const {
  if (!rects || !visible) return -1;
  for (int32_t i = 0; i < n; ++i)
    if (over_rect(rects[i])) return i;
  return -1;
}

// The menu runtime's event intake and once-a-frame input poll.
#pragma once

#include <cstdint>

union SDL_Event;

namespace lumek {

struct FrameworkContext;

// One event: quit, Backspace and typed text into the edited menu text, wheel
// notches, pads arriving and leaving; Dear ImGui sees it first.
void menu_handle_event(FrameworkContext& ctx, const SDL_Event& event);
// Drains SDL's queue through menu_handle_event.
void menu_pump_events(FrameworkContext& ctx);
// Typed text into the text being edited (whole code points that fit).
void menu_text_input(FrameworkContext& ctx, const char* text);
// Backspace on a focused text field not yet edited starts editing it first;
// Ctrl clears the whole text.
void menu_text_backspace(FrameworkContext& ctx, bool ctrl);
// Refreshes the context's whole input snapshot but the wheel sum: keys, mouse
// and motion, the open pads, and the mouse mapped over the window and the
// presented render target.
void menu_poll_input_state(FrameworkContext& ctx);
// Adds wheel notches to the running sum (the event intake calls it).
void menu_add_wheel(FrameworkContext& ctx, int32_t notches);
// The poll's mapping of the stored mouse position over the video object's
// window and render target; zeroes the mapped fields first and leaves them so
// without video, renderer or a render target of at least 2 x 2.
void menu_map_mouse(FrameworkContext& ctx);

}  // namespace lumek

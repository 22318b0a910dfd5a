// The menu runtime's event intake and once-a-frame input poll.
#pragma once

#include <cstdint>

union SDL_Event;

namespace lumek {

struct FrameworkContext;

void menu_handle_event(FrameworkContext& ctx, const SDL_Event& event);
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

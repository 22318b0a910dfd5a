// The menu runtime's event intake and once-a-frame input poll.
#pragma once

union SDL_Event;

namespace lumek {

struct FrameworkContext;

void menu_handle_event(FrameworkContext& ctx, const SDL_Event& event);
void menu_poll_input_state(FrameworkContext& ctx);

}  // namespace lumek

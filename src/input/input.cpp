// Least form of game input: seats join and free as the game asks; pads,
// bindings, scripted input and rumble do nothing until input is built.
#include "src/input/input.h"

#include <SDL.h>

void input_accumulate_event(GameInput& input, lumek::Framework&, const SDL_Event& event) {
  if (event.type == SDL_MOUSEMOTION) {
    input.mouse_dx += static_cast<float>(event.motion.xrel);
    input.mouse_dy += static_cast<float>(event.motion.yrel);
  } else if (event.type == SDL_MOUSEWHEEL) {
    input.wheel += static_cast<float>(event.wheel.y);
  }
}
void input_build_seat_pads(GameInput&, lumek::Framework&, const SeatInputParams&) {}
void input_seat_aim_reference(State&, SeatInputParams&) {}

void input_stop_rumble(RumbleRecord& rumble, lumek::Framework&) { rumble = RumbleRecord{}; }
void input_rumble_from_damage(RumbleRecord&, lumek::Framework&, State&) {}
void input_step_rumble(RumbleRecord&, lumek::Framework&, bool) {}

#include "platform/gamepads.h"

#include <SDL_gamecontroller.h>

int platform_joystick_index_for_id(SDL_JoystickID id) {
  if (id < 0) return -1;
  for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  return -1;
}

std::vector<SDL_JoystickID> platform_gamepad_ids() {
  std::vector<SDL_JoystickID> out;
  for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i)
    if (SDL_IsGameController(i)) out.push_back(SDL_JoystickGetDeviceInstanceID(i));
  return out;
}

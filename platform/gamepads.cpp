/*
 * Scans the connected joysticks to turn a lasting instance id into SDL2's shifting device index,
 * and to list the ids of recognised game controllers.
 */
#include "platform/gamepads.h"

int platform_joystick_index_for_id(SDL_JoystickID id) {
  if (id < 0) return -1;
  for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  return -1;
}

#include <SDL_gamecontroller.h>

std::vector<SDL_JoystickID> platform_gamepad_ids() {
  std::vector<SDL_JoystickID> ids;
  for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i)
    if (SDL_IsGameController(i)) ids.push_back(SDL_JoystickGetDeviceInstanceID(i));
  return ids;
}

#include "platform/gamepads.h"

int platform_joystick_index_for_id(SDL_JoystickID id) {
  if (id < 0) return -1;
  for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  return -1;
}

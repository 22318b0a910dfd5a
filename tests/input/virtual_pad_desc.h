// The SDL2 virtual gamepad the input tests and benchmark attach.
#pragma once
#include <SDL.h>

namespace input_test {

// Gamepad-typed, six axes; SDL2 maps it automatically in SDL's button order.
inline SDL_VirtualJoystickDesc virtual_pad_desc(const char* name, int buttons = SDL_CONTROLLER_BUTTON_MAX) {
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 6;
  desc.nbuttons = static_cast<Uint16>(buttons);
  desc.name = name;
  return desc;
}

}  // namespace input_test

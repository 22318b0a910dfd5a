// SDL3's id-based joystick lookup over SDL2's device indices.
#pragma once

#include <SDL_joystick.h>

// The device index whose instance id is `id`; -1 when none is attached.
int platform_joystick_index_for_id(SDL_JoystickID id);

#include <vector>

// The instance ids of the attached joysticks that SDL knows as gamepads, in
// device index order.
std::vector<SDL_JoystickID> platform_gamepad_ids();

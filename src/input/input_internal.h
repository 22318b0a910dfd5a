// What the input module's files share about a local player's devices.
#pragma once
#include <SDL_gamecontroller.h>

#include <algorithm>
#include <vector>

#include "framework/core/local_player.h"
#include "framework/input/binds.h"

namespace input_internal {

// The player owns a device of this kind (0 keyboard, 1 mouse, 2 pad).
inline bool owns_kind(const lumek::LocalPlayer& p, int32_t kind) {
  return std::any_of(p.devices.begin(), p.devices.end(),
                     [&](lumek::DeviceRef d) { return lumek::lumek_device_ref_kind(d) == kind; });
}

// The player's pads that SDL has open, in device-list order.
inline std::vector<SDL_GameController*> open_pads(const lumek::LocalPlayer& p) {
  std::vector<SDL_GameController*> out;
  for (lumek::DeviceRef d : p.devices)
    if (lumek::lumek_device_ref_kind(d) == lumek::DEVICE_GAMEPAD)
      if (SDL_GameController* pad = SDL_GameControllerFromInstanceID(lumek::lumek_device_ref_number(d)))
        out.push_back(pad);
  return out;
}

}  // namespace input_internal

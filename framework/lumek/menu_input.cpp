#include "framework/lumek/menu_input.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "framework/lumek/context.h"
#include "framework/lumek/framework.h"

namespace lumek {

void menu_handle_event(FrameworkContext& ctx, const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      ctx.running = false;
      break;
    // SDL2: ADDED carries a device index, REMOVED an instance id; the pad
    // number is always the instance id.
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(e.cdevice.which);
      if (id >= 0) lumek_open_gamepad(ctx, id);
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
      lumek_remove_gamepad(ctx, e.cdevice.which);
      break;
    case SDL_MOUSEWHEEL:
      if (!menu_imgui_wants_mouse()) {
        int32_t y = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        ctx.input.wheel_total += y;
      }
      break;
    default:
      break;
  }
}

void menu_poll_input_state(FrameworkContext& ctx) {
  InputSnapshot& in = ctx.input;
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  std::memset(in.keyboard, 0, sizeof in.keyboard);
  if (keys) std::memcpy(in.keyboard, keys, static_cast<size_t>(std::min(count, 512)));
  int x = 0, y = 0;
  in.mouse_buttons = SDL_GetMouseState(&x, &y);
  in.mouse_x = x;
  in.mouse_y = y;
  in.gamepads.clear();
  for (const auto& [number, pad] : ctx.pads) {
    GamepadSnapshot s;
    s.device = number;
    for (int a = 0; a < 6; ++a)
      s.axes[a] = SDL_GameControllerGetAxis(pad, static_cast<SDL_GameControllerAxis>(a)) / 32767.0f;
    // SDL2 knows 21 buttons; the other five of the snapshot stay up.
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < 26; ++b)
      s.buttons[b] = SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(b));
    in.gamepads.push_back(s);
  }
  in.mouse_window[0] = in.mouse_window[1] = 0.0f;
  in.mouse_render[0] = in.mouse_render[1] = 0.0f;
  in.mouse_over_render = 0;
  // The framework's own window never exists in this program, so the window
  // and render-target positions stay cleared.
}

}  // namespace lumek

/*
 * Turns SDL's events and device states into the context's input snapshot and the menu's text
 * edits. Events act at once: they stop the program, open or remove pads, edit text or add to a
 * running wheel sum. The poll then reads the current state and takes mouse motion and wheel
 * movement as differences from the values the previous poll stored, so a second poll in the same
 * frame would shrink them to nothing. Events should be pumped before the poll, because SDL
 * refreshes its keyboard, mouse and pad states while pumping.
 */
#include "framework/lumek/menu_input.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "framework/lumek/context.h"
#include "framework/debug/debug.h"
#include "framework/lumek/framework.h"
#include "framework/menus/runtime.h"

namespace lumek {
namespace {

float clamp_unit(float v) { return std::clamp(v, 0.0f, 1.0f); }
float clamp_signed(float v) { return std::clamp(v, -1.0f, 1.0f); }

// A safe-area fraction: below 0 (or NaN) is none, at most 0.45.
float safe_fraction(float f) { return f > 0.0f ? std::min(f, 0.45f) : 0.0f; }

// Wrapping sum and difference: the running sum may pass the int32 range.
int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Rebuilds the list from the open pads, so a removed pad leaves no old entry. Dividing by 32767
// makes full positive deflection exactly 1, while SDL's lowest value, -32768, lands just below -1.
void read_pads(FrameworkContext& ctx) {
  std::vector<GamepadSnapshot>& pads = ctx.input.gamepads;
  pads.clear();
  pads.reserve(ctx.pads.size());
  for (const auto& [instance, pad] : ctx.pads) {
    GamepadSnapshot& s = pads.emplace_back();
    s.instance_id = static_cast<uint32_t>(instance);
    for (int a = 0; a < 6; ++a)
      s.axes[a] = static_cast<float>(SDL_GameControllerGetAxis(pad, static_cast<SDL_GameControllerAxis>(a))) / 32767.0f;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < 26; ++b)
      s.buttons[b] = SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(b)) ? 1 : 0;
  }
}

}  // namespace

void menu_handle_event(FrameworkContext& ctx, const SDL_Event& e) {
  debug_ui_forward_event(e);
  switch (e.type) {
    case SDL_QUIT:
      ctx.running = false;
      break;
    // SDL2: ADDED carries a device index, REMOVED an instance id; the pad
    // number is always the instance id.
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(e.cdevice.which);
      // SDL gives -1 when the device index is no longer valid, for instance after a quick unplug.
      if (id >= 0) lumek_open_gamepad(ctx, id);
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
      lumek_remove_gamepad(ctx, e.cdevice.which);
      break;
    case SDL_KEYDOWN:
      // Backspace yields no text input event, so it is taken from the key press; SDL's repeats of
      // a held key pass through here too.
      if (e.key.keysym.sym == SDLK_BACKSPACE && !menu_imgui_wants_keyboard())
        menu_text_backspace(ctx, (e.key.keysym.mod & KMOD_CTRL) != 0);
      break;
    case SDL_TEXTINPUT:
      if (!menu_imgui_wants_keyboard() && !menu_imgui_wants_text()) menu_text_input(ctx, e.text.text);
      break;
    case SDL_MOUSEWHEEL:
      if (!menu_imgui_wants_mouse()) {
        int32_t y = e.wheel.y;
        // SDL reports flipped wheels with the opposite sign, so this restores the usual direction.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        menu_add_wheel(ctx, y);
      }
      break;
    default:
      break;
  }
}

void menu_pump_events(FrameworkContext& ctx) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) menu_handle_event(ctx, e);
}

void menu_text_input(FrameworkContext& ctx, const char* text) { menu_edit_append(ctx.menu_runtime, text); }

void menu_text_backspace(FrameworkContext& ctx, bool ctrl) {
  MenuRuntime& rt = ctx.menu_runtime;
  // Only when nothing is being edited does the focused field's first text become the target. The
  // same key press is then handed on as a backspace.
  if (!rt.edit_target)
    if (const MenuItem* it = menu_find_item(rt, rt.focus);
        it && it->kind == static_cast<uint8_t>(MenuItemKind::text_field))
      menu_begin_text_edit(rt, *it, false);
  menu_edit_backspace(rt, ctrl);
}

void menu_add_wheel(FrameworkContext& ctx, int32_t notches) { ctx.input.wheel = wrap_add(ctx.input.wheel, notches); }

void menu_poll_input_state(FrameworkContext& ctx) {
  InputSnapshot& in = ctx.input;
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  const size_t n = keys ? static_cast<size_t>(std::clamp(count, 0, 512)) : 0;
  if (n) std::memcpy(in.keys, keys, n);
  // Clears the entries SDL did not supply, so no key there stays held from an earlier poll.
  std::memset(in.keys + n, 0, sizeof in.keys - n);

  int x = 0, y = 0;
  in.mouse_buttons = SDL_GetMouseState(&x, &y);
  // Must come before the new position is stored: going from 100 to 130 gives 30, but afterwards it
  // would give 0.
  in.mouse_dx = static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(in.mouse_x));
  in.mouse_dy = static_cast<int32_t>(static_cast<uint32_t>(y) - static_cast<uint32_t>(in.mouse_y));
  in.mouse_x = x;
  in.mouse_y = y;

  // Unsigned subtraction stays right when the sum has wrapped: from 2147483647 one more notch
  // gives -2147483648, and the difference is still 1.
  in.wheel_this_poll = static_cast<int32_t>(static_cast<uint32_t>(in.wheel) - static_cast<uint32_t>(in.wheel_at_poll));
  in.wheel_at_poll = in.wheel;

  read_pads(ctx);
  menu_map_mouse(ctx);
}

void menu_map_mouse(FrameworkContext& ctx) {
  InputSnapshot& in = ctx.input;
  in.mouse_window_norm[0] = in.mouse_window_norm[1] = 0.0f;
  in.mouse_render_norm[0] = in.mouse_render_norm[1] = 0.0f;
  in.mouse_render_px[0] = in.mouse_render_px[1] = 0.0f;
  in.mouse_over_render = false;
  const FrameworkVideo* v = ctx.video.get();
  if (!v || !v->renderer) return;

  const float x = static_cast<float>(in.mouse_x), y = static_cast<float>(in.mouse_y);
  // At least 2, so that W - 1 below is never zero.
  const float W = static_cast<float>(std::max(v->window_width, 2));
  const float H = static_cast<float>(std::max(v->window_height, 2));
  in.mouse_window_norm[0] = clamp_signed(x / (W - 1.0f) * 2.0f - 1.0f);
  in.mouse_window_norm[1] = clamp_signed(y / (H - 1.0f) * 2.0f - 1.0f);

  // The window position set above remains valid even if there is no target to map to.
  if (v->render_width < 2 || v->render_height < 2) return;
  const float RW = static_cast<float>(v->render_width), RH = static_cast<float>(v->render_height);
  float u = 0.0f, t = 0.0f;
  if (v->render_scale_mode == kRenderScaleStretch) {
    u = clamp_unit(x / W);
    t = clamp_unit(y / H);
  } else {
    // Fits the target's shape into the window: a square target in a 1280 x 720 window is 720 wide
    // with 280 on each side.
    const float a = RW / RH;
    float FW = W, FH = H, ox = 0.0f, oy = 0.0f;
    if (W / H >= a) {  // pillarboxed
      FW = a * H;
      ox = (W - FW) * 0.5f;
    } else {  // letterboxed
      FH = W / a;
      oy = (H - FH) * 0.5f;
    }
    const float left = safe_fraction(v->safe_area_left) * W, right = safe_fraction(v->safe_area_right) * W;
    const float top = safe_fraction(v->safe_area_top) * H, bottom = safe_fraction(v->safe_area_bottom) * H;
    float AW = FW - (left + right), AH = FH - (top + bottom);
    // Margins are fractions of the window, not the fitted picture, so they can exceed it. The
    // negated test also catches NaN.
    if (!(AW > 4.0f)) AW = 4.0f;
    if (!(AH > 4.0f)) AH = 4.0f;
    const float z = v->preview_zoom > 0.1f ? v->preview_zoom : 0.1f;
    const float SW = z * AW, SH = z * AH;
    // Zoom grows the picture around the centre of its area: 720 wide at offset 280 with zoom 2, no
    // margins and no pan spans 1440 from -80.
    const float X0 = v->preview_pan_x + (AW * 0.5f + left + ox - SW * 0.5f);
    const float Y0 = v->preview_pan_y + (AH * 0.5f + top + oy - SH * 0.5f);
    if (x > X0 + SW || y > Y0 + SH || x < X0 || y < Y0) return;
    // A pan that is not a number places the target nowhere.
    if (!(x >= X0 && y >= Y0)) return;
    u = clamp_unit((x - X0) / SW);
    t = clamp_unit((y - Y0) / SH);
  }
  // Scales to the last pixel's index, so the right edge maps to RW - 1, not RW.
  in.mouse_render_px[0] = u * (RW - 1.0f);
  in.mouse_render_px[1] = t * (RH - 1.0f);
  in.mouse_over_render = true;
  in.mouse_render_norm[0] = clamp_signed(in.mouse_render_px[0] / (RW - 1.0f) * 2.0f - 1.0f);
  in.mouse_render_norm[1] = clamp_signed(in.mouse_render_px[1] / (RH - 1.0f) * 2.0f - 1.0f);
}

}  // namespace lumek

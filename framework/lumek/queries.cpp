/*
 * Answers whether a button is held and how far an axis or stick is pushed, from the input snapshot
 * in the context. A device code is either explicit, with kind, device and code packed into its
 * bits, or a short code resolved through a table or a switch. The device queries turn both forms
 * into one kind of lookup and return a neutral value while the menu or the layout editor claims
 * the input. The action queries sit on top: they find the player's binds profile, run its binds
 * through the device queries and apply scale and deadzone.
 */
#include <algorithm>
#include <cmath>

#include "framework/debug/debug.h"
#include "framework/lumek/framework.h"

namespace lumek {
namespace {

// The common form of explicit and short button codes, so the readers below need not know which one
// a bind holds.
struct Decoded {
  int32_t kind = -1;
  int32_t device = -1;  // -1: any
  int32_t code = 0;
};

bool is_explicit(int32_t code) { return (code & kDeviceExplicitBit) != 0; }

// Bits 26 to 28 hold the kind, 16 to 25 the device and 0 to 15 the code. (2 << 26) | (3 << 16) | 5
// with the explicit bit decodes to kind 2, device 3, code 5.
Decoded decode_explicit(int32_t c) {
  Decoded d;
  d.kind = (c >> 26) & 0x7;
  int32_t dev = (c >> 16) & 0x3FF;
  d.device = dev == kAnyDevice ? -1 : dev;
  d.code = c & 0xFFFF;
  return d;
}

// Returns false for a short code the table does not know, leaving out untouched. Table rows name
// no device, so they match any.
bool decode_button(int32_t c, Decoded& out) {
  if (is_explicit(c)) {
    out = decode_explicit(c);
    return true;
  }
  const DeviceButtonRow* row = device_button_table_find(c);
  if (!row) return false;
  out.kind = row->kind;
  out.code = row->code;
  out.device = -1;
  return true;
}

// Claimed input reads as released, so typing into a menu does not also act in the game.
bool keyboard_silenced(const FrameworkContext& ctx) { return menu_imgui_wants_keyboard() || layout_editor_active(ctx); }
bool mouse_silenced(const FrameworkContext& ctx) { return menu_imgui_wants_mouse() || layout_editor_active(ctx); }

bool pad_button(const FrameworkContext& ctx, int32_t button, int32_t device) {
  // An explicit code can be as large as 65535, so the range is checked before it indexes
  // s.buttons.
  if (layout_editor_active(ctx) || button < 0 || button > 25) return false;
  for (const GamepadSnapshot& s : ctx.input.gamepads)
    if ((device == -1 || static_cast<int32_t>(s.instance_id) == device) && s.buttons[button]) return true;
  return false;
}

bool mouse_or_key(const FrameworkContext& ctx, const Decoded& d) {
  // A mouse code is a bit mask, not an index: code 5 counts as down when either bit 0 or bit 2 is
  // set. A keyboard code indexes the key array.
  if (d.kind == DEVICE_MOUSE)
    return !mouse_silenced(ctx) && (static_cast<uint32_t>(d.code) & ctx.input.mouse_buttons) != 0;
  if (d.kind == DEVICE_KEYBOARD) {
    if (keyboard_silenced(ctx) || d.code < 0 || d.code > 511) return false;
    return ctx.input.keys[d.code] != 0;
  }
  return false;
}

// The notches taken between the last two polls: the running sum would keep
// the axis at full long after the wheel stopped.
float wheel(const FrameworkContext& ctx) {
  if (mouse_silenced(ctx)) return 0.0f;
  // Three notches in one poll read as 0.3; ten or more reach the full 1.
  return std::clamp(static_cast<float>(ctx.input.wheel_this_poll) * 0.1f, -1.0f, 1.0f);
}

// Largest magnitude over the pads of device (-1: all); a later pad replaces
// only when strictly larger.
float pad_axis(const FrameworkContext& ctx, int32_t axis, int32_t device) {
  if (layout_editor_active(ctx) || axis < 0 || axis > 5 || ctx.pads.empty()) return 0.0f;
  // The sign is kept while magnitudes are compared: 0.5 on one pad and -0.8 on another give -0.8.
  float kept = 0.0f;
  for (const GamepadSnapshot& s : ctx.input.gamepads)
    if ((device == -1 || static_cast<int32_t>(s.instance_id) == device) && std::fabs(s.axes[axis]) > std::fabs(kept))
      kept = s.axes[axis];
  return kept;
}

}  // namespace

bool lumek_device_button_down(const FrameworkContext& ctx, DeviceButton code) {
  Decoded d;
  if (!decode_button(code, d)) return false;
  if (d.kind == DEVICE_GAMEPAD) return pad_button(ctx, d.code, d.device);
  return mouse_or_key(ctx, d);
}

bool lumek_device_button_down_on(const FrameworkContext& ctx, DeviceButton code, int32_t kind, int32_t device) {
  Decoded d;
  if (!decode_button(code, d) || d.kind != kind) return false;
  if (d.kind == DEVICE_GAMEPAD) {
    int32_t look = device;
    // The device in the code and the one asked for must agree. A code for pad 3 asked on pad 5 is
    // false, and asked on any pad (-1) it looks at pad 3 alone. Mouse and keyboard ignore the
    // device number.
    if (d.device != -1) {
      if (device != -1 && device != d.device) return false;
      look = d.device;
    }
    return pad_button(ctx, d.code, look);
  }
  return mouse_or_key(ctx, d);
}

float lumek_device_axis_value(const FrameworkContext& ctx, DeviceAxis code) {
  if (is_explicit(code)) {
    Decoded d = decode_explicit(code);
    if (d.kind == DEVICE_MOUSE) return d.code == 0 ? wheel(ctx) : 0.0f;
    if (d.kind == DEVICE_GAMEPAD) return pad_axis(ctx, d.code, d.device);
    return 0.0f;
  }
  // Short codes 0 and 1 read pad axes 4 and 5, because axes 0 to 3 belong to the two short stick
  // codes.
  switch (code) {
    case 0:
      return pad_axis(ctx, 4, -1);
    case 1:
      return pad_axis(ctx, 5, -1);
    case 2:
      return wheel(ctx);
    default:
      return 0.0f;
  }
}

float lumek_device_axis_value_on(const FrameworkContext& ctx, DeviceAxis code, int32_t kind, int32_t device) {
  int32_t axis = -1;
  if (is_explicit(code)) {
    Decoded d = decode_explicit(code);
    // Stricter than the button query: a code that names a device needs exactly that number here,
    // and -1 does not match it.
    if (d.device != -1 && d.device != device) return 0.0f;
    if (d.kind == DEVICE_MOUSE) return kind == DEVICE_MOUSE ? lumek_device_axis_value(ctx, code) : 0.0f;
    if (d.kind != DEVICE_GAMEPAD) return 0.0f;
    axis = d.code;
  } else if (code == 2) {
    return kind == DEVICE_MOUSE ? lumek_device_axis_value(ctx, code) : 0.0f;
  } else if (code == 0 || code == 1) {
    axis = code == 0 ? 4 : 5;
  } else {
    return 0.0f;
  }
  if (kind != DEVICE_GAMEPAD || layout_editor_active(ctx) || axis > 5) return 0.0f;
  return pad_axis(ctx, axis, device);
}

// An explicit stick code carries the x axis in its low byte and the y axis in the next. 0x0302
// reads axes 2 and 3, the same pair as short code 1. The mouse accepts just 0x0100, x 0 and y 1.
StickValue lumek_device_stick_value(const FrameworkContext& ctx, DeviceStick code) {
  int32_t ax = 0, ay = 1, device = -1;
  bool mouse = false;
  if (is_explicit(code)) {
    Decoded d = decode_explicit(code);
    if (d.kind == DEVICE_MOUSE) {
      if ((d.code & 0xFF) != 0 || ((d.code >> 8) & 0xFF) != 1) return {};
      mouse = true;
    } else if (d.kind == DEVICE_GAMEPAD) {
      ax = d.code & 0xFF;
      ay = (d.code >> 8) & 0xFF;
      device = d.device;
    } else {
      return {};
    }
  } else if (code == 0) {
    ax = 0, ay = 1;
  } else if (code == 1) {
    ax = 2, ay = 3;
  } else if (code == 2) {
    mouse = true;
  } else {
    return {};
  }
  if (mouse) {
    if (mouse_silenced(ctx)) return {};
    return {ctx.input.mouse_window_norm[0], ctx.input.mouse_window_norm[1]};
  }
  // The packed bytes can reach 255, so both are checked before they index s.axes.
  if (layout_editor_active(ctx) || ctx.pads.empty() || ax > 5 || ay > 5) return {};
  StickValue kept;
  float kept_len = 0.0f;
  for (const GamepadSnapshot& s : ctx.input.gamepads) {
    if (device != -1 && static_cast<int32_t>(s.instance_id) != device) continue;
    // Pads compete by stick length and the winner supplies both components, so x and y cannot come
    // from different pads.
    float len = std::sqrt(s.axes[ax] * s.axes[ax] + s.axes[ay] * s.axes[ay]);
    if (len > kept_len) {
      kept_len = len;
      kept = {s.axes[ax], s.axes[ay]};
    }
  }
  return kept;
}

float axis_value(float v, float s, float d) {
  float a = v * s;
  if (std::max(d, 0.0f) >= std::fabs(a)) return 0.0f;
  return std::clamp(a, -1.0f, 1.0f);
}

// The deadzone is round here: 0.4 and 0.4 have length 0.57 and pass a deadzone of 0.5, though
// neither component would alone.
StickValue axis2d_value(StickValue v, float sx, float sy, float d) {
  float x = v.x * sx, y = v.y * sy;
  if (std::max(d, 0.0f) >= std::sqrt(x * x + y * y)) return {};
  return {std::clamp(x, -1.0f, 1.0f), std::clamp(y, -1.0f, 1.0f)};
}

// On false, x and y stay as they were. On true they lie inside the area: with w 640, a pointer at
// 700 gives 639.
bool lumek_mouse_render_position(const FrameworkContext& ctx, float w, float h, float& x, float& y) {
  if (!ctx.input.mouse_over_render || w <= 1.0f || h <= 1.0f) return false;
  float px = ctx.input.mouse_render_px[0], py = ctx.input.mouse_render_px[1];
  x = px < 0.0f ? 0.0f : std::min(px, w - 1.0f);
  y = py < 0.0f ? 0.0f : std::min(py, h - 1.0f);
  return true;
}

namespace {
// A non-null result implies that player is set too, so callers test just the profile.
const BindsProfile* player_profile(FrameworkContext& ctx, int32_t i, const LocalPlayer*& player) {
  ctx.ensure_defaults();
  player = ctx.local_player(i);
  if (!player) return nullptr;
  return binds_find_profile(ctx.binds_profiles, player->binds_profile_id);
}
}  // namespace

bool Framework::action_pressed(int32_t i, int32_t action) {
  const LocalPlayer* p = nullptr;
  const BindsProfile* b = player_profile(*ctx_, i, p);
  if (!b) return false;
  for (const ButtonBind& bind : b->buttons_for_action(action))
    for (DeviceRef d : p->devices)
      if (lumek_device_button_down_on(*ctx_, bind.device_button, lumek_device_ref_kind(d), lumek_device_ref_number(d)))
        return true;
  return false;
}

bool Framework::action_axis1d_reached(int32_t i, int32_t action, float t) {
  const LocalPlayer* p = nullptr;
  const BindsProfile* b = player_profile(*ctx_, i, p);
  if (!b) return false;
  for (const Axis1DBind& bind : b->axis1d_for_action(action))
    for (DeviceRef d : p->devices) {
      float v =
          lumek_device_axis_value_on(*ctx_, bind.device_axis, lumek_device_ref_kind(d), lumek_device_ref_number(d));
      // Binds and devices are tested one by one, not summed. With a threshold of 0 or less, an
      // axis at rest already counts as reached.
      if (axis_value(v, bind.scale, bind.deadzone) >= t) return true;
    }
  return false;
}

StickValue Framework::action_axis2d_value(int32_t i, int32_t action) {
  const LocalPlayer* p = nullptr;
  const BindsProfile* b = player_profile(*ctx_, i, p);
  if (!b) return {};
  StickValue kept;
  float best = 0.0f;
  for (const Axis2DBind& bind : b->axis2d_for_action(action)) {
    StickValue r = lumek_device_stick_value(*ctx_, bind.device_stick);
    StickValue v{axis_value(r.x, bind.scale_x, bind.deadzone), axis_value(r.y, bind.scale_y, bind.deadzone)};
    // The squared length is enough for ranking. On a tie the earlier bind stays.
    float m = v.x * v.x + v.y * v.y;
    if (m > best) {
      best = m;
      kept = v;
    }
  }
  return kept;
}

}  // namespace lumek

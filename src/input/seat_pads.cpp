/*
 * Builds the four seats' pad records for one fixed step from pads, keyboard and mouse. Between
 * steps input_accumulate_event collects presses, mouse motion and wheel travel in GameInput;
 * input_build_seat_pads then polls, turns each active seat's binds into a PadSample and aim steps,
 * advances its PadState and empties what was collected. Button tests combine what is held now with
 * what was pressed since the last step, so a tap shorter than a step still counts. Sticks and
 * triggers pass through calibration and dead zones on the way.
 */
#include "src/input/seat_pads.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "framework/lumek/framework.h"
#include "src/input/input_internal.h"
#include "src/input/registration.h"
#include "src/world/world.h"

namespace {

using input_internal::open_pads;
using input_internal::owns_kind;
using lumek::BindsProfile;
using lumek::DeviceRef;
using lumek::LocalPlayer;

// SDL scancodes of catalogue keys 58-105.
constexpr SDL_Scancode kOtherKeys[] = {
    SDL_SCANCODE_KP_PERIOD,   SDL_SCANCODE_KP_DIVIDE,    SDL_SCANCODE_KP_MULTIPLY, SDL_SCANCODE_KP_MINUS,
    SDL_SCANCODE_KP_PLUS,     SDL_SCANCODE_KP_ENTER,     SDL_SCANCODE_KP_EQUALS,   SDL_SCANCODE_UP,
    SDL_SCANCODE_DOWN,        SDL_SCANCODE_LEFT,         SDL_SCANCODE_RIGHT,       SDL_SCANCODE_LSHIFT,
    SDL_SCANCODE_RSHIFT,      SDL_SCANCODE_LCTRL,        SDL_SCANCODE_RCTRL,       SDL_SCANCODE_LALT,
    SDL_SCANCODE_RALT,        SDL_SCANCODE_LGUI,         SDL_SCANCODE_RGUI,        SDL_SCANCODE_ESCAPE,
    SDL_SCANCODE_TAB,         SDL_SCANCODE_CAPSLOCK,     SDL_SCANCODE_SPACE,       SDL_SCANCODE_BACKSPACE,
    SDL_SCANCODE_RETURN,      SDL_SCANCODE_INSERT,       SDL_SCANCODE_DELETE,      SDL_SCANCODE_HOME,
    SDL_SCANCODE_END,         SDL_SCANCODE_PAGEUP,       SDL_SCANCODE_PAGEDOWN,    SDL_SCANCODE_PRINTSCREEN,
    SDL_SCANCODE_SCROLLLOCK,  SDL_SCANCODE_PAUSE,        SDL_SCANCODE_MINUS,       SDL_SCANCODE_EQUALS,
    SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_BACKSLASH,   SDL_SCANCODE_SEMICOLON,
    SDL_SCANCODE_APOSTROPHE,  SDL_SCANCODE_GRAVE,        SDL_SCANCODE_COMMA,       SDL_SCANCODE_PERIOD,
    SDL_SCANCODE_SLASH,       SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_APPLICATION, SDL_SCANCODE_MENU,
};
// input_decode_bind indexes the table with code - 58 for codes 58 to 105, so a lost or extra row
// would shift keys or read past the end.
static_assert(sizeof kOtherKeys / sizeof kOtherKeys[0] == 48);
constexpr int kMouseButtons[] = {1, 3, 2, 4, 5};  // catalogue 106-110: left, right, middle, X1, X2

// Explicit bind codes are packed: bits 0-15 the key or button, 16-25 the device, 26-28 the kind,
// and bit 29 marks the form. A device field of all ones means any device.
constexpr int32_t kExplicitBit = 0x20000000;
constexpr int32_t kAnyDeviceIndex = 0x3FF;
// Values of device_stick and device_axis in a bind. Source 2 is the mouse in both: its motion for
// a 2-D bind, its wheel for a 1-D one.
constexpr int kSourceLeft = 0, kSourceRight = 1, kSourceMouse = 2;
// Walking is 60% of full deflection.
constexpr int32_t kFullStick = 32767, kWalkStick = 19660;

bool owns_pad(const LocalPlayer& p, int32_t id) {
  const DeviceRef want = lumek::lumek_make_device_ref(lumek::DEVICE_GAMEPAD, id);
  return std::find(p.devices.begin(), p.devices.end(), want) != p.devices.end();
}

// The instance id is also what SDL puts in the `which` field of controller button events, so
// presses can be matched to the pads a player owns.
int32_t pad_id(SDL_GameController* pad) { return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)); }

// The framework's test of a bound button on the player's devices. The same
// rule as Framework::action_pressed, without its ensure_defaults: that would
// give a versus seat holding no device the keyboard back mid-step.
bool held(lumek::Framework& fw, const BindsProfile& binds, const LocalPlayer& player, int action) {
  for (const lumek::ButtonBind& b : binds.buttons_for_action(action))
    for (DeviceRef d : player.devices)
      if (lumek::lumek_device_button_down_on(fw.context(), b.device_button, lumek::lumek_device_ref_kind(d),
                                             lumek::lumek_device_ref_number(d)))
        return true;
  return false;
}

// Catches taps that were released before the step and that held therefore misses. A press counts
// only if the player owns the device it came from.
bool pressed_since_last_step(const SeatQuery& q, const DecodedBind& bind) {
  for (const InputPress& p : q.presses) {
    if (p.kind != bind.kind || p.code != bind.code) continue;
    // A bind device of -1 accepts a press from whichever device sent it.
    if (bind.device != -1 && p.device != bind.device) continue;
    if (p.kind == kPressPad && owns_pad(q.player, p.device)) return true;
    if (p.kind == kPressMouse && owns_kind(q.player, lumek::DEVICE_MOUSE)) return true;
    if (p.kind == kPressKey && owns_kind(q.player, lumek::DEVICE_KEYBOARD)) return true;
  }
  return false;
}

// A null key array is allowed; the recorded presses then decide alone.
bool key_held_or_pressed(const GameInput& input, const Uint8* keys, SDL_Scancode sc) {
  if (keys && keys[sc]) return true;
  return std::any_of(input.presses.begin(), input.presses.end(),
                     [&](const InputPress& p) { return p.kind == kPressKey && p.code == sc; });
}

bool has_axis2d_source(const BindsProfile& b, int action, int source) {
  for (const lumek::Axis2DBind& bind : b.axis2d_for_action(action))
    if (bind.device_stick == source) return true;
  return false;
}

bool has_axis1d_source(const BindsProfile& b, int action, int source) {
  for (const lumek::Axis1DBind& bind : b.axis1d_for_action(action))
    if (bind.device_axis == source) return true;
  return false;
}

// A pad without a calibration record passes its raw value through.
int32_t calibrated_axis(PadCalibrationMap& cal, SDL_GameController* pad, int axis) {
  const int32_t raw = SDL_GameControllerGetAxis(pad, static_cast<SDL_GameControllerAxis>(axis));
  const std::optional<PadCalibration> c = input_find_pad_calibration(cal, pad_id(pad));
  return c ? input_scale_calibrated_axis(c->centre(axis), c->minimum(axis), c->maximum(axis), raw) : raw;
}

// A finite, non-negative float setting; anything else counts as 1.
float finite_or_one(float v) { return std::isfinite(v) ? v : 1.0f; }

// The seat's mouse turn and pitch into its aim steps.
void seat_aim_steps(GameInput& input, lumek::Framework& fw, const BindsProfile& binds, const LocalPlayer& player,
                    const SeatPadParams& params, int seat) {
  // Without all three of an owned mouse, captured motion and a mouse aim bind, this step adds no
  // motion, though turn still pending from earlier steps is processed below.
  const bool look = owns_kind(player, lumek::DEVICE_MOUSE) && params.mouse_captured &&
                    has_axis2d_source(binds, kAxisMouseAim, kSourceMouse);
  float base = kMouseRadiansPerCount;
  bool invert_x = false, invert_y = false;
  if (const lumek::InputSettingsProfile* s = fw.context().player_input_settings(seat)) {
    base *= finite_or_one(s->mouse_sensitivity);
    invert_x = s->mouse_invert_x;
    invert_y = s->mouse_invert_y;
  }
  const float yaw = look ? (invert_x ? -base : base) * input.mouse_dx : 0.0f;
  // SDL counts mouse motion downwards as positive, so dy is negated to make up positive before the
  // player's inversion applies.
  const float pitch = look ? (invert_y ? -base : base) * -input.mouse_dy : 0.0f;
  const SeatAimReference& ref = params.aim[seat];
  float& yp = input.yaw_pending[seat];
  // Turn adds to what is pending from earlier steps and is held within the reference's limits, so
  // a fast swipe cannot pile up without bound. Pitch is not limited here.
  yp = std::max(std::min(yp + yaw, ref.yaw_max), ref.yaw_min);
  input.pitch_pending[seat] += pitch;
  input.aim_steps[seat].look_dx = input_aim_step(yp, ref.turn_quantum);
  input.aim_steps[seat].look_dy = input_aim_step(input.pitch_pending[seat], ref.pitch_quantum);
}

// The seat's sample from its binds, presses, pads and keys.
PadSample seat_sample(GameInput& input, lumek::Framework& fw, const SeatQuery& q, const SeatPads& pads,
                      const SeatPadParams& params) {
  const LocalPlayer& player = q.player;
  const int seat = q.seat;
  auto down = [&](int action) { return input_seat_action_pressed(q, action); };
  PadSample s;
  s.connected = 1;
  for (int k = 0; k < 8; ++k)
    if (down(k)) s.buttons |= static_cast<uint16_t>(1u << k);
  // Actions 8 to 15 are on or off, so they write a full 255, well above the held threshold.
  for (int k = 8; k < 16; ++k)
    if (down(k)) s.analog[k - 8] = 255;

  // Makes Escape act as Start where the caller asks for it. Since the default binds put Escape on
  // Back, Back is cleared again unless Backspace or a pad's own Back button is down as well;
  // otherwise one key would both accept and cancel.
  if (params.escape_is_start && owns_kind(player, lumek::DEVICE_KEYBOARD)) {
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    if (key_held_or_pressed(input, keys, SDL_SCANCODE_ESCAPE)) {
      s.buttons |= kPadStart;
      bool back = key_held_or_pressed(input, keys, SDL_SCANCODE_BACKSPACE);
      for (SDL_GameController* pad : pads) back = back || SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_BACK);
      if (!back) s.buttons &= static_cast<uint16_t>(~kPadBack);
    }
  }

  // 0 for none, 1 for left, 2 for right, 3 when both are down.
  input.stand_turn[seat] = (down(kActionStandTurnLeft) ? 1 : 0) + (down(kActionStandTurnRight) ? 2 : 0);
  // Presses both stick clicks and both triggers, which is the chord in kPadTriggerChord.
  if (down(kActionSkipText)) {
    s.buttons |= kPadLeftClick | kPadRightClick;
    s.analog[6] = s.analog[7] = 255;
  }
  for (int t = 0; t < 2; ++t) {
    const int axis = t == 0 ? kAxisLeftTrigger : kAxisRightTrigger;
    const int v = input_seat_trigger_value(pads, input.calibration, q.binds, axis);
    // The larger value wins, so a trigger at rest does not wipe out the 255 set by a key or mouse
    // button bound to actions 14 or 15.
    s.analog[6 + t] = static_cast<uint8_t>(std::max<int>(s.analog[6 + t], v));
  }
  // The wheel is summed since the last step, so several notches in one step make a single D-pad
  // press, and small movements under 0.5 make none.
  if (owns_kind(player, lumek::DEVICE_MOUSE) && has_axis1d_source(q.binds, kAxisWheel, kSourceMouse)) {
    if (input.wheel >= 0.5f) s.buttons |= kPadUp;
    if (input.wheel <= -0.5f) s.buttons |= kPadDown;
  }

  int32_t dz[3];
  input_seat_dead_zones(fw, seat, dz);
  int32_t x = 0, y = 0;
  // A pad stick outside its dead zone takes precedence; the keys are read only when none is.
  if (!input_seat_stick_value(pads, input.calibration, q.binds, kAxisLeftStick, dz, x, y)) {
    const int32_t speed = down(kActionWalk) ? kWalkStick : kFullStick;
    // Differences of booleans, so opposite keys cancel out to 0.
    x = (down(kActionLeftStickRight) - down(kActionLeftStickLeft)) * speed;
    y = (down(kActionMoveForward) - down(kActionMoveBack)) * speed;
    // Reached only when the keys are steering, so a pad stick still turns the machine in the air.
    // Forward and back in y are kept.
    if (owns_kind(player, lumek::DEVICE_MOUSE) && params.mouse_captured &&
        has_axis2d_source(q.binds, kAxisMouseAim, kSourceMouse) && params.aim[seat].air &&
        input_player_int_setting(fw, seat, kSettingAirTurnMouse, 1) != 0)
      x = 0;  // in the air the mouse alone turns the machine
  }
  // Both sources stay within -32767 to 32767, so the narrowing loses nothing.
  s.left_x = static_cast<int16_t>(x);
  s.left_y = static_cast<int16_t>(y);
  if (!input_seat_stick_value(pads, input.calibration, q.binds, kAxisRightStick, dz, x, y)) {
    x = (down(kActionRightStickRight) - down(kActionRightStickLeft)) * kFullStick;
    y = (down(kActionRightStickUp) - down(kActionRightStickDown)) * kFullStick;
  }
  s.right_x = static_cast<int16_t>(x);
  s.right_y = static_cast<int16_t>(y);
  return s;
}

}  // namespace

// Call it for every event between steps. The framework sees the event first, and the type is
// returned for the caller's own dispatch.
uint32_t input_accumulate_event(GameInput& input, lumek::Framework& framework, const SDL_Event& event) {
  framework.handle_event(event);
  switch (event.type) {
    case SDL_KEYDOWN:
      // Key repeats are dropped, since a held key would otherwise look like a series of new
      // presses.
      if (!event.key.repeat) input.presses.push_back({kPressKey, -1, event.key.keysym.scancode});
      break;
    case SDL_MOUSEMOTION:
      input.mouse_dx += static_cast<float>(event.motion.xrel);
      input.mouse_dy += static_cast<float>(event.motion.yrel);
      break;
    case SDL_MOUSEBUTTONDOWN:
      input.presses.push_back({kPressMouse, -1, event.button.button});
      break;
    case SDL_MOUSEWHEEL: {
      const float y = event.wheel.preciseY;
      // One non-finite value would spoil the running sum for the rest of the step. A flipped wheel
      // reports the opposite sign, so it is turned back.
      if (std::isfinite(y)) input.wheel += event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -y : y;
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
      input.presses.push_back({kPressPad, event.cbutton.which, event.cbutton.button});
      break;
    default:
      break;
  }
  return event.type;
}

// Translates a bind's code into kind, device and SDL code, so that it can be compared with a
// recorded press. Use `out` only when the result is true: an unknown kind in an explicit code
// writes it and still returns false.
bool input_decode_bind(int32_t code, DecodedBind& out) {
  DecodedBind d;
  if (code & kExplicitBit) {
    d.kind = (code >> 26) & 7;
    const int32_t device = (code >> 16) & 0x3FF;
    d.device = device == kAnyDeviceIndex ? -1 : device;
    d.code = code & 0xFFFF;
    if (d.kind == kPressMouse) {
      if (d.code == 0) return false;
      // An explicit mouse code is a mask, and its lowest set bit gives the button: 4 has bit 2
      // set, so button 3, SDL's right button. The zero test above keeps the loop from running
      // forever.
      int n = 0;
      while (!(d.code & (1 << n))) ++n;
      d.code = n + 1;
    }
    out = d;
    return d.kind <= kPressPad;
  }
  if (code < 0 || code > 131) return false;
  // Follows SDL's scancode order: letters start at 4, so 0 is A; 1 to 9 start at 30, so 27 + 3 is
  // the 1 key, with 0 handled apart because SDL places it after 9. Then come F1 to F12 (36 + 22 =
  // 58), the keypad digits with the same exception for 0, the key table, the mouse and the pad.
  if (code <= 25)
    d.code = code + 4;
  else if (code == 26)
    d.code = SDL_SCANCODE_0;
  else if (code <= 35)
    d.code = code + 3;
  else if (code <= 47)
    d.code = code + 22;
  else if (code == 48)
    d.code = SDL_SCANCODE_KP_0;
  else if (code <= 57)
    d.code = code + 40;
  else if (code <= 105)
    d.code = kOtherKeys[code - 58];
  else if (code <= 110)
    d.kind = kPressMouse, d.code = kMouseButtons[code - 106];
  else
    d.kind = kPressPad, d.code = code - 111;
  out = d;
  return true;
}

// Tests the live state first, then the recorded presses; a bind whose code does not decode is
// skipped in the second pass.
bool input_seat_action_pressed(const SeatQuery& query, int action) {
  if (held(query.framework, query.binds, query.player, action)) return true;
  for (const lumek::ButtonBind& b : query.binds.buttons_for_action(action)) {
    DecodedBind bind;
    if (input_decode_bind(b.device_button, bind) && pressed_since_last_step(query, bind)) return true;
  }
  return false;
}

// Cuts without rescaling: 30 gives 0, 31 stays 31.
int input_analog_button_dead_zone(int value) { return value <= 30 ? 0 : std::min(value, 255); }

// Removes the dead zone and stretches the rest back to full range. With a dead zone of 16384 and
// no outer zone, 20000 leaves 3616 of a span of 16383 and becomes 7232. An outer zone of 9830
// shortens the span to 6553, so full deflection is reached at 22937.
int32_t input_axis_dead_zone(int32_t value, int32_t dead_zone, int32_t outer) {
  const int64_t v = std::clamp(value, -32767, 32767);
  int64_t d = 0;
  if (v >= dead_zone)
    d = v - dead_zone;
  else if (v <= -dead_zone)
    d = v + dead_zone;
  const int64_t span = int64_t{32767} - outer - dead_zone;
  // Zones that leave no travel give a centred stick instead of a division by zero.
  if (span <= 0) return 0;
  d = std::clamp(d, -span, span);
  return static_cast<int32_t>(d * 32767 / span);
}

// Returns 0 to 255, the strongest trigger over the seat's pads and the action's binds, or 0 if
// there are none.
int input_seat_trigger_value(const SeatPads& pads, PadCalibrationMap& calibration, const BindsProfile& binds,
                             int action) {
  int best = 0;
  for (SDL_GameController* pad : pads)
    for (const lumek::Axis1DBind& b : binds.axis1d_for_action(action)) {
      // The mouse wheel source is skipped here; seat_sample turns it into D-pad presses.
      if (b.device_axis != kSourceLeft && b.device_axis != kSourceRight) continue;
      const int which = b.device_axis;
      int32_t raw = SDL_GameControllerGetAxis(
          pad, which == 0 ? SDL_CONTROLLER_AXIS_TRIGGERLEFT : SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
      raw = std::max(raw, 0);
      if (const std::optional<PadCalibration> c = input_find_pad_calibration(calibration, pad_id(pad)))
        raw = input_scale_calibrated_trigger(*c, which, raw);
      // Scaled to a byte before the dead zone: a raw 3900 becomes 30 and drops to 0, a raw 4000
      // becomes 31 and counts.
      best = std::max(best, input_analog_button_dead_zone(raw * 255 / 32767));
    }
  return best;
}

// The first pad and bind outside the dead zone decides; sticks are neither added nor compared. A
// false result sets x and y to 0, and the caller falls back on keys.
bool input_seat_stick_value(const SeatPads& pads, PadCalibrationMap& calibration, const BindsProfile& binds, int action,
                            const int32_t (&dead_zones)[3], int32_t& x, int32_t& y) {
  for (SDL_GameController* pad : pads)
    for (const lumek::Axis2DBind& b : binds.axis2d_for_action(action)) {
      if (b.device_stick != kSourceLeft && b.device_stick != kSourceRight) continue;
      const int ax = b.device_stick == kSourceLeft ? SDL_CONTROLLER_AXIS_LEFTX : SDL_CONTROLLER_AXIS_RIGHTX;
      // The dead zone goes with the physical stick, not the action, so a right stick bound to
      // movement keeps its own setting.
      const int32_t dz = dead_zones[b.device_stick];
      x = input_axis_dead_zone(calibrated_axis(calibration, pad, ax), dz, dead_zones[2]);
      // Each Y axis follows its X axis in SDL's numbering. SDL counts down as positive while the
      // sample wants up positive, hence the minus.
      y = input_axis_dead_zone(-calibrated_axis(calibration, pad, ax + 1), dz, dead_zones[2]);
      if (x != 0 || y != 0) return true;
    }
  x = y = 0;
  return false;
}

void input_seat_dead_zones(lumek::Framework& framework, int player, int32_t (&out)[3]) {
  auto stick = [&](const char* key) {
    const int v = input_player_int_setting(framework, player, key, 50);
    // 50% and above is exactly 16384, one more than 50 * 32767 / 100 would give. Lower settings
    // use the percentage, and nothing goes below 5%, which is 1638.
    if (v >= 50) return 16384;
    return std::max(v, 5) * 32767 / 100;
  };
  out[0] = stick(kSettingLeftDeadZone);
  out[1] = stick(kSettingRightDeadZone);
  out[2] = std::clamp(input_player_int_setting(framework, player, kSettingOuterDeadZone, 0), 0, 30) * 32767 / 100;
}

// The fallback covers a player without a game settings profile as well as a key with no value.
int input_player_int_setting(lumek::Framework& framework, int player, const std::string& key, int fallback) {
  const lumek::SettingsProfile* p = input_player_game_settings(framework.context(), player);
  return p ? p->get_int(key, fallback) : fallback;
}

// Copies the setting into the world for the simulation to read, as 1 or 0; a player without a
// profile gets 1.
void input_apply_double_tap_step(World& world, lumek::Framework& framework) {
  for (int i = 0; i < 4; ++i)
    world.player_controls[i] = input_player_int_setting(framework, i, kSettingDoubleTapStep, 1) != 0 ? 1 : 0;
}

// Call once per fixed step. Each seat ends in one of three ways: cleared as disconnected, blanked
// but still marked connected, or advanced with a real sample.
void input_build_seat_pads(GameInput& input, lumek::Framework& framework, const SeatPadParams& params) {
  framework.poll_input();
  lumek::FrameworkContext& ctx = framework.context();
  for (int i = 0; i < 4; ++i) {
    // Reset before the early exits below, so a seat that leaves the loop body early does not
    // repeat its last aim or stand turn.
    input.aim_steps[i] = SeatExtras{};
    input.stand_turn[i] = 0;
    const LocalPlayer* player = ctx.local_player(i);
    const BindsProfile* binds = player ? framework.find_binds_profile(player->binds_profile_id) : nullptr;
    if (!binds) {
      input_update_pad_state(input.pads[i], PadSample{}, params.cadence);
      continue;
    }
    const SeatPads pads = open_pads(*player);
    const bool keyboard = owns_kind(*player, lumek::DEVICE_KEYBOARD);
    // A blocked or masked seat shows no buttons but keeps an accurate connected flag, set after
    // the clear because the clear leaves the old one in place.
    if (params.blocked || !(params.seat_mask & (1u << i))) {
      input_clear_pad_state(input.pads[i]);
      input.pads[i].connected = !pads.empty() || keyboard;
      // Drops pending aim, so that old mouse motion does not turn the view when the seat becomes
      // active again.
      input.yaw_pending[i] = input.pitch_pending[i] = 0;
      continue;
    }
    // A mouse alone does not count as a connected seat.
    if (pads.empty() && !keyboard) {
      input_update_pad_state(input.pads[i], PadSample{}, params.cadence);
      continue;
    }
    const SeatQuery query{framework, input.presses, *binds, *player, i};
    const PadSample sample = seat_sample(input, framework, query, pads, params);
    seat_aim_steps(input, framework, *binds, *player, params, i);
    input_update_pad_state(input.pads[i], sample, params.cadence);
  }
  // Emptied after the loop because the seats all read the same collected input. This happens for
  // blocked seats too, so presses made meanwhile do not fire later.
  input.presses.clear();
  input.mouse_dx = input.mouse_dy = input.wheel = 0;
}

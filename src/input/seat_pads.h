// Seat pads from binds: every fixed step, before the fight step and the front
// end's update, input_build_seat_pads turns each seat's player's binds into
// the seat's PadState. Held binds come from the framework's input snapshot;
// presses that arrived since the last step (gathered by
// input_accumulate_event) count too, so a tap between two steps reads as down
// for exactly one step. Sticks and triggers are read from the player's open
// pads through the pad calibration and the player's dead zones; keys stand in
// for sticks that rest inside their dead zone.
//
// Local player i of the framework is seat i + 1 of the game.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/input/aim.h"
#include "src/input/calibration.h"
#include "src/input/pad_model.h"
#include "src/world/step_input.h"

union SDL_Event;
struct _SDL_GameController;
struct World;
namespace lumek {
class Framework;
struct BindsProfile;
struct LocalPlayer;
}  // namespace lumek

enum InputPressKind : uint8_t { kPressKey = 0, kPressMouse = 1, kPressPad = 2 };

struct InputPress {
  uint8_t kind = kPressKey;
  int32_t device = -1;  // the pad's joystick instance id; -1 for keys and mouse buttons
  int32_t code = 0;     // SDL scancode, mouse button 1-5 or gamepad button
};

// main's input record for the whole run.
struct GameInput {
  std::vector<InputPress> presses;   // since the last step
  float mouse_dx = 0, mouse_dy = 0;  // relative motion since the last step
  float wheel = 0;                   // vertical wheel since the last step
  float yaw_pending[4] = {};         // per seat, radians not yet sent
  float pitch_pending[4] = {};
  PadState pads[4];
  SeatExtras aim_steps[4];     // per seat yaw and pitch steps, 16.16 of a quantum
  int32_t stand_turn[4] = {};  // 1: action 26 down, +2: action 27 down
  PadCalibrationMap calibration;
};

// Filled by the run loop every step.
struct SeatPadParams {
  int32_t cadence = 60;          // the front-end state's updates a second
  bool blocked = false;          // no seat takes input (the screen fade runs)
  uint32_t seat_mask = 15;       // bit i: seat i takes input
  bool mouse_captured = false;   // the window's relative mouse mode (fights only)
  bool escape_is_start = false;  // fights only, unless the run loop's Escape latch holds
  SeatAimReference aim[4];
};

// A decoded device button code of the framework's catalogue.
struct DecodedBind {
  int32_t kind = 0;     // 0 key, 1 mouse, 2 pad, 3-7 other device kinds
  int32_t device = -1;  // -1 any device
  int32_t code = 0;     // as InputPress::code
};

// The seat an action is asked for.
struct SeatQuery {
  lumek::Framework& framework;
  const std::vector<InputPress>& presses;
  const lumek::BindsProfile& binds;
  const lumek::LocalPlayer& player;
  int seat;
};

using SeatPads = std::vector<_SDL_GameController*>;

// Hands the event to the framework, then gathers presses, motion and wheel;
// returns the event type.
uint32_t input_accumulate_event(GameInput& input, lumek::Framework& framework, const SDL_Event& event);

// Builds the four seats' pads and aim steps; once per fixed step.
void input_build_seat_pads(GameInput& input, lumek::Framework& framework, const SeatPadParams& params);

// Catalogue numbers 0-131 and explicit codes (bit 29); false for anything
// else, a mouse bind with no button in its mask, and device kinds 3-7.
bool input_decode_bind(int32_t code, DecodedBind& out);

// The action is held on one of the player's devices, or was pressed on one
// since the last step.
bool input_seat_action_pressed(const SeatQuery& query, int action);
// The largest bound trigger over the seat's pads: 0..255 after the dead zone.
int input_seat_trigger_value(const SeatPads& pads, PadCalibrationMap& calibration, const lumek::BindsProfile& binds,
                             int action);
// The first pad and bound stick giving a non-zero x or y (y up); false and
// zeros when none. dead_zones: left, right, outer.
bool input_seat_stick_value(const SeatPads& pads, PadCalibrationMap& calibration, const lumek::BindsProfile& binds,
                            int action, const int32_t (&dead_zones)[3], int32_t& x, int32_t& y);

// 0 at 30 or less, else limited to 255.
int input_analog_button_dead_zone(int value);
// An axis past its dead zone, scaled so the span left reaches +-32767.
int32_t input_axis_dead_zone(int32_t value, int32_t dead_zone, int32_t outer);

// The seat's dead zones from its settings: left, right, outer.
void input_seat_dead_zones(lumek::Framework& framework, int player, int32_t (&out)[3]);

// The player's game settings profile's integer, the default when absent.
int input_player_int_setting(lumek::Framework& framework, int player, const std::string& key, int fallback);

// The per-seat double-tap-step flags into the world; at each fight start.
void input_apply_double_tap_step(World& world, lumek::Framework& framework);

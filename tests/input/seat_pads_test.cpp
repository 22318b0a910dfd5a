// Seat pads from binds on a real framework with SDL2 virtual pads: bind
// decoding, dead zones, keys standing in for sticks, Escape in a fight,
// triggers, disconnected seats, and the mouse aim steps.
#include <stdio.h>

#include <cmath>
#include <memory>

#include "src/input/aim.h"
#include "src/world/world.h"
#include "tests/input/seat_input_fixture.h"
#include "tests/fixtures/run_command.h"

namespace {

using input_test::SeatInput;

// Codes 0 to 131 index the device catalogue; larger binds pack their fields into bits. Both forms
// are decoded here to kind, device and code, with the catalogue and SDL's own names as the
// references.
TEST(SeatBinds, DecodeMatchesCatalogueAndSdl) {
  const char* pad_names[] = {"a",
                             "b",
                             "x",
                             "y",
                             "back",
                             "guide",
                             "start",
                             "leftstick",
                             "rightstick",
                             "leftshoulder",
                             "rightshoulder",
                             "dpup",
                             "dpdown",
                             "dpleft",
                             "dpright",
                             "misc1",
                             "paddle1",
                             "paddle2",
                             "paddle3",
                             "paddle4",
                             "touchpad"};
  int named_keys = 0;
  for (int code = 0; code < 132; ++code) {
    DecodedBind d;
    ASSERT_TRUE(input_decode_bind(code, d)) << code;
    EXPECT_EQ(d.device, -1);
    const lumek::DeviceButtonRow* row = lumek::device_button_table_find(code);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(d.kind, row->kind) << code;
    if (d.kind == 1) {
      int n = 0;
      while (!(row->code & (1 << n))) ++n;
      EXPECT_EQ(d.code, n + 1) << code;  // the catalogue holds masks, the decoder button numbers
    } else {
      EXPECT_EQ(d.code, row->code) << code;
    }
    // Pad buttons start at code 111, so 120 is entry 9, leftshoulder.
    if (d.kind == 2) {
      EXPECT_STREQ(SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(d.code)),
                   pad_names[code - 111]);
    }
    if (d.kind == 0) {
      // Some catalogue names start with the device, while SDL wants the bare key name. Names SDL
      // does not know are skipped, so the count after the loop makes sure that more than 80 were
      // really compared.
      std::string name = lumek::device_button_name(code);
      if (name.rfind("Keyboard ", 0) == 0) name = name.substr(9);
      const SDL_Scancode sc = SDL_GetScancodeFromName(name.c_str());
      if (sc != SDL_SCANCODE_UNKNOWN) {
        EXPECT_EQ(d.code, sc) << name;
        ++named_keys;
      }
    }
  }
  EXPECT_GT(named_keys, 80);
  DecodedBind d;
  EXPECT_FALSE(input_decode_bind(132, d));
  EXPECT_FALSE(input_decode_bind(-1, d));
  // Packed form: a marker at bit 29, the kind from bit 26, ten bits of device from bit 16 and the
  // code below. All ten device bits set decode to -1, as for catalogue codes. Mouse mask 0x4
  // becomes button 3, while pad button numbers pass unchanged.
  ASSERT_TRUE(input_decode_bind(0x20000000 | (1 << 26) | (0x3FF << 16) | 0x4, d));
  EXPECT_EQ(d.kind, 1);
  EXPECT_EQ(d.device, -1);
  EXPECT_EQ(d.code, 3);
  EXPECT_FALSE(input_decode_bind(0x20000000 | (1 << 26) | (0x3FF << 16), d));  // empty mouse mask
  EXPECT_FALSE(input_decode_bind(0x20000000 | (3 << 26) | 5, d));
  ASSERT_TRUE(input_decode_bind(0x20000000 | (2 << 26) | (7 << 16) | 6, d));
  EXPECT_EQ(d.kind, 2);
  EXPECT_EQ(d.device, 7);
  EXPECT_EQ(d.code, 6);
}

TEST(SeatBinds, DeadZones) {
  // 30 reads as released, 31 passes unscaled and 400 is capped to fit a byte.
  EXPECT_EQ(input_analog_button_dead_zone(30), 0);
  EXPECT_EQ(input_analog_button_dead_zone(31), 31);
  EXPECT_EQ(input_analog_button_dead_zone(400), 255);
  EXPECT_EQ(input_axis_dead_zone(16384, 16384, 0), 0);
  EXPECT_EQ(input_axis_dead_zone(-32768, 16384, 0), -32767);
  // The rest of the travel is stretched to the full range: (30000 - 16384) x 32767 / (32767 -
  // 16384) = 27232. At the zone's edge the result is 0, so there is no jump.
  EXPECT_EQ(input_axis_dead_zone(30000, 16384, 0), 13616 * 32767 / 16383);
  // An outer zone of 9830 puts full deflection at about 32767 - 9830 = 22937, and 30000 is beyond
  // it.
  EXPECT_EQ(input_axis_dead_zone(30000, 1638, 9830), 32767);  // past the outer zone: full
  EXPECT_EQ(input_axis_dead_zone(100, 40000, 0), 0);          // no span left
}

TEST_F(SeatInput, DeadZoneSettings) {
  start();
  lumek::SettingsProfile* p = lumek::lumek_build_settings_view(fw_.context(), 0).profile;
  ASSERT_NE(p, nullptr);
  struct Case {
    int left, outer;
    int32_t want_left, want_outer;
  };
  // Percentages become parts of 32768, rounded down: 20 gives 6553. The left zone is held to at
  // least 5 and at most 50, the outer one to 0 and 30, so 3 gives 1638, 40 gives 9830 and 99 gives
  // 16384.
  const Case cases[] = {{50, 0, 16384, 0}, {3, 40, 1638, 9830}, {20, -5, 6553, 0}, {99, 15, 16384, 4915}};
  for (const Case& c : cases) {
    p->set_int(kSettingLeftDeadZone, c.left);
    p->set_int(kSettingOuterDeadZone, c.outer);
    int32_t dz[3];
    input_seat_dead_zones(fw_, 0, dz);
    EXPECT_EQ(dz[0], c.want_left) << c.left;
    EXPECT_EQ(dz[1], 16384);
    EXPECT_EQ(dz[2], c.want_outer) << c.outer;
  }
  auto world = std::make_unique<World>();
  p->set_int(kSettingDoubleTapStep, 0);
  input_apply_double_tap_step(*world, fw_);
  EXPECT_EQ(world->player_controls[0], 0);
  EXPECT_EQ(world->player_controls[1], 1);  // no player 2: the default
}

TEST_F(SeatInput, KeysStandInForARestingStick) {
  start(SDL_INIT_GAMECONTROLLER, 1);
  SDL_Joystick* pad = joys_[0];
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 10000);  // inside the 50% dead zone
  push_key(SDL_SCANCODE_D);
  step();
  EXPECT_EQ(input_.pads[0].connected, 1);
  EXPECT_EQ(input_.pads[0].left_x, 32767);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 30000);
  // SDL counts y downwards and PadState upwards, so -30000 comes out positive.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -30000);  // SDL up
  push_key(SDL_SCANCODE_A);
  step();
  EXPECT_EQ(input_.pads[0].left_x, 13616 * 32767 / 16383);  // the stick wins over the keys
  EXPECT_EQ(input_.pads[0].left_y, 13616 * 32767 / 16383);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
  push_key(SDL_SCANCODE_W);
  push_key(SDL_SCANCODE_LCTRL);
  step();
  // Walking scales the key's full 32767 by 0.6, rounded down.
  EXPECT_EQ(input_.pads[0].left_y, 19660);  // walk
  EXPECT_EQ(input_.pads[0].left_x, 0);
  push_key(SDL_SCANCODE_S);
  step();
  // Neither W nor the walk key counts any more, although no key-up was sent: pushed events do not
  // change SDL's keyboard state, so each press lasts for one step.
  EXPECT_EQ(input_.pads[0].left_y, -32767);
  step();
  EXPECT_EQ(input_.pads[0].left_y, 0);  // a press counts for one step only
}

TEST_F(SeatInput, EscapeIsStartInAFight) {
  start();
  push_key(SDL_SCANCODE_ESCAPE);
  step();
  EXPECT_TRUE(input_pad_back_pressed(input_.pads[0]));  // outside a fight Escape is Back
  EXPECT_FALSE(input_pad_start_pressed(input_.pads[0]));
  // An empty step lets Escape read as released, so the next push is a new press and not a held
  // key.
  step();
  params_.escape_is_start = true;
  push_key(SDL_SCANCODE_ESCAPE);
  step();
  EXPECT_TRUE(input_pad_start_pressed(input_.pads[0]));
  EXPECT_FALSE(input_.pads[0].buttons & kPadBack);
  step();
  push_key(SDL_SCANCODE_ESCAPE);
  // Backspace is bound to Back as well; the fight setting redirects Escape alone, so both bits are
  // set.
  push_key(SDL_SCANCODE_BACKSPACE);
  step();
  EXPECT_TRUE(input_.pads[0].buttons & kPadStart);
  EXPECT_TRUE(input_.pads[0].buttons & kPadBack);
}

TEST_F(SeatInput, TriggersStandTurnAndSkipChord) {
  start(SDL_INIT_GAMECONTROLLER, 1);
  SDL_Joystick* pad = joys_[0];
  SDL_GameController* gc = SDL_GameControllerFromInstanceID(SDL_JoystickInstanceID(pad));
  ASSERT_NE(gc, nullptr);
  // Raw values SDL maps to trigger readings of 3855 and 3984: x 255 / 32767 = 30 and 31.
  struct Case {
    int16_t raw;
    int32_t reading;
    uint8_t byte;
  };
  // 31 is enough for the analog byte but not for the button bit, which needs more than 62.
  for (const Case& c : {Case{-25057, 3855, 0}, Case{-24799, 3984, 31}, Case{32767, 32767, 255}}) {
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, c.raw);
    step();
    // Checks SDL's own mapping first, so a change there is not mistaken for an error in the
    // conversion.
    ASSERT_EQ(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERRIGHT), c.reading);
    EXPECT_EQ(input_.pads[0].analog[7], c.byte) << c.raw;
    EXPECT_EQ((input_.pads[0].buttons & 0x8000) != 0, c.byte > 62);
  }
  push_key(SDL_SCANCODE_V);
  push_key(SDL_SCANCODE_B);
  push_key(SDL_SCANCODE_X);
  step();
  EXPECT_EQ(input_.stand_turn[0], 3);
  EXPECT_TRUE(input_pad_trigger_chord_held(input_.pads[0]));
  step();
  EXPECT_EQ(input_.stand_turn[0], 0);
}

TEST_F(SeatInput, SeatsWithoutDevicesReadDisconnected) {
  start(SDL_INIT_GAMECONTROLLER, 1);
  const SDL_JoystickID id = SDL_JoystickInstanceID(joys_[0]);
  // The pad joins alone and takes the first seat; the swap then moves it to seat 3. The keyboard
  // has not joined, so the Space press reaches no seat.
  seats_.reset();
  seats_.join(seat_device_pad(id));
  std::swap(seats_.seats[0], seats_.seats[2]);
  SDL_JoystickSetVirtualButton(joys_[0], SDL_CONTROLLER_BUTTON_A, 1);
  push_key(SDL_SCANCODE_SPACE);
  step();
  EXPECT_EQ(input_.pads[0].connected, 0);
  EXPECT_EQ(input_.pads[1].connected, 0);
  EXPECT_EQ(input_.pads[3].connected, 0);
  EXPECT_EQ(input_.pads[2].connected, 1);
  EXPECT_TRUE(input_.pads[2].buttons & kPadA);  // seat 3's pad, through binds profile 1 (no 3 exists)
  // A blocked step keeps the seat connected but clears it.
  params_.blocked = true;
  step();
  EXPECT_EQ(input_.pads[2].connected, 1);
  EXPECT_EQ(input_.pads[2].buttons, 0);
}

// The angle conversion against python's integers.
TEST(Aim, AngleToRadiansMatchesIntegers) {
  // 5215 is the largest angle that still rounds to 0: 5215 x 105414357 is just under 2^39, half of
  // a result unit. The extremes check that the C++ conversion holds over the whole int32 range.
  const int32_t angles[] = {0, 1, -1, 5215, -5215, 1 << 30, -(1 << 30), 123456789, -987654321, INT32_MAX, INT32_MIN};
  std::string args;
  for (int32_t a : angles) args += " " + std::to_string(a);
  // 105414357 is 2 pi scaled by 2^24, so with 2^32 to a full turn the shift by 40 leaves radians
  // in units of 1/65536. Negative angles are rounded as positives and then negated, so that both
  // signs round alike.
  const std::string cmd =
      "python3 -c 'import sys\nfor a in map(int, sys.argv[1:]):\n"
      " r = (a*105414357 + 2**39) >> 40 if a >= 0 else -((2**39 - a*105414357) >> 40)\n print(r)'" +
      args;
  const std::vector<std::string> lines = fixtures::lines_of(fixtures::checked_output(cmd));
  ASSERT_EQ(lines.size(), std::size(angles));
  for (size_t i = 0; i < lines.size(); ++i) {
    const long long r = std::stoll(lines[i]);
    // The integers are small enough for a float to hold exactly, so dividing by 65536 loses
    // nothing and plain equality is fair.
    EXPECT_EQ(input_angle_to_radians(angles[i]), static_cast<float>(r) / 65536.0f) << angles[i];
  }
  EXPECT_NEAR(input_angle_to_radians(1 << 30), 1.5707963f, 2e-5f);
}

TEST(Aim, Steps) {
  struct Case {
    float pending, quantum;
    int32_t step;
    float rest;
  };
  // 65536 stands for one whole quantum, the most a step can send: 0.015 sends one and keeps 0.005,
  // and 0.005 sends half, 32768. With no quantum, or a pending value that is not finite, the
  // pending turn is dropped.
  const Case cases[] = {
      {0.015f, 0.01f, 65536, 0.005f}, {0.00000005f, 0.01f, 0, 0.0f}, {-0.03f, 0.01f, -65536, -0.02f},
      {0.005f, 0.01f, 32768, 0.0f},   {0.5f, 0.0f, 0, 0.0f},         {NAN, 0.01f, 0, 0.0f},
      {INFINITY, 0.01f, 0, 0.0f},
  };
  for (const Case& c : cases) {
    float p = c.pending;
    EXPECT_EQ(input_aim_step(p, c.quantum), c.step) << c.pending;
    EXPECT_NEAR(p, c.rest, 1e-6f) << c.pending;
  }
  // Unbounded: 3 radians go out one quantum a step.
  AimFighter f;
  f.active = true;
  f.seat = 1;
  f.turn_step = 10000000;  // about 0.0146 radians
  f.unbounded = true;
  f.air = true;
  SeatAimReference refs[4];
  // References are indexed by seat, so this fills entry 1 and leaves entry 0 empty. An unbounded
  // fighter gets a window of 1e9 and no air state although air is set.
  input_seat_aim_reference(&f, 1, refs);
  EXPECT_FALSE(refs[1].air);
  EXPECT_EQ(refs[1].yaw_max, 1e9f);
  EXPECT_EQ(refs[0].turn_quantum, 0.0f);
  float p = 3.0f;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(input_aim_step(p, refs[1].turn_quantum), 65536);
  EXPECT_NEAR(p, 3.0f - 5 * refs[1].turn_quantum, 1e-4f);
  f.unbounded = false;
  f.aim_centre = 1 << 30;
  input_seat_aim_reference(&f, 1, refs);
  EXPECT_TRUE(refs[1].air);
  EXPECT_NEAR(refs[1].yaw_min, 1.5707963f - 0.7853982f, 1e-4f);
  EXPECT_EQ(refs[1].pitch_quantum, kPitchQuantum);
}

// The World's fighters as the references read them: the turn rate is the
// turn step, the body turn centres the window, and with the alternative
// sticks (the mouse turns the legs) there is no window and no air state.
TEST(Aim, ReferencesFromTheWorldsFighters) {
  auto w = std::make_unique<World>();
  Fighter& upper = w->fighters[1];
  upper.active = 1;
  upper.seat = 2;
  upper.turn_rate = 1 << 26;
  upper.air_turn_rate = 1 << 25;
  upper.body_turn = 1 << 28;  // 22.5 degrees
  upper.airborne = 1;
  Fighter& legs = w->fighters[4];
  // The copy is still airborne, which is why its quantum comes from air_turn_rate, 1 << 25, and
  // not from turn_rate.
  legs = upper;
  legs.seat = 0;
  legs.control_options = 0x1;
  w->fighters[5] = upper;  // not in the fight
  w->fighters[5].active = 0;
  w->fighters[5].seat = 3;
  SeatAimReference refs[4];
  input_seat_aim_reference(*w, refs);
  EXPECT_EQ(refs[2].turn_quantum, input_angle_to_radians(1 << 26));
  EXPECT_NEAR(refs[2].yaw_min, 0.3926991f - 0.7853982f, 1e-5f);
  EXPECT_NEAR(refs[2].yaw_max, 0.3926991f + 0.7853982f, 1e-5f);
  EXPECT_TRUE(refs[2].air);
  EXPECT_EQ(refs[0].turn_quantum, input_angle_to_radians(1 << 25));  // legs turning in the air
  EXPECT_EQ(refs[0].yaw_max, 1e9f);
  EXPECT_FALSE(refs[0].air);
  EXPECT_EQ(refs[3].turn_quantum, 0.0f);
  EXPECT_EQ(refs[1].pitch_quantum, 0.0f);
}

TEST_F(SeatInput, MouseAimThroughTheSeat) {
  start();
  params_.mouse_captured = true;
  params_.aim[0].turn_quantum = 0.01f;
  params_.aim[0].pitch_quantum = kPitchQuantum;
  input_.mouse_dx = 10;  // 0.00873 radians: most of a quantum
  input_.mouse_dy = 10;  // mouse down: pitch down
  step();
  // 0.873 of a quantum, about 57213, goes out in one step and leaves nothing pending; the later
  // check for look_dx 0 relies on that.
  EXPECT_EQ(input_.aim_steps[0].look_dx, std::lroundf(0.00873f / 0.01f * 65536));
  EXPECT_LT(input_.aim_steps[0].look_dy, 0);
  lumek::InputSettingsProfile* s = fw_.context().player_input_settings(0);
  ASSERT_NE(s, nullptr);
  s->mouse_invert_y = true;
  s->mouse_sensitivity = NAN;  // counts as 1
  input_.mouse_dy = 10;
  step();
  EXPECT_GT(input_.aim_steps[0].look_dy, 0);  // inverted: mouse down pitches up
  EXPECT_EQ(input_.aim_steps[0].look_dx, 0);
  // The window limits the pending turn.
  params_.aim[0].yaw_max = 0.002f;
  // 100 counts are about 0.0873 radians, cut to the window's 0.002, a fifth of a quantum: about
  // 13107.
  input_.mouse_dx = 100;
  step();
  EXPECT_EQ(input_.aim_steps[0].look_dx, std::lroundf(0.002f / 0.01f * 65536));
  // Outside fights the references are empty: nothing is sent, pending dropped.
  params_ = SeatPadParams{};
  input_.mouse_dx = 100;
  step();
  EXPECT_EQ(input_.aim_steps[0].look_dx, 0);
  // Anything left here could still turn the fighter once references are filled in again.
  EXPECT_EQ(input_.yaw_pending[0], 0.0f);
}

}  // namespace

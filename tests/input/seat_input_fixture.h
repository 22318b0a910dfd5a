// A framework on a fresh data root with the game's input registered, the
// seat table off, and helpers that run fixed steps as the run loop does.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/lumek/framework.h"
#include "src/input/registration.h"
#include "src/input/seat_pads.h"
#include "src/input/seats.h"
#include "tests/framework/lumek_fixture.h"
#include "tests/input/virtual_pad_desc.h"

namespace input_test {

// A gamepad-typed virtual joystick, opened so the test can move it.
inline SDL_Joystick* attach_pad() {
  SDL_VirtualJoystickDesc desc = virtual_pad_desc("Test pad");
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) return nullptr;
  SDL_Joystick* joy = SDL_JoystickOpen(index);
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  return joy;
}

class SeatInput : public lumek_test::DataRoot {
 protected:
  void start(Uint32 sdl_flags = SDL_INIT_GAMECONTROLLER, int pads = 0) {
    ASSERT_EQ(SDL_Init(sdl_flags), 0) << SDL_GetError();
    for (int i = 0; i < pads; ++i) {
      SDL_Joystick* joy = attach_pad();
      ASSERT_NE(joy, nullptr) << SDL_GetError();
      joys_.push_back(joy);
    }
    lumek::lumek_create(fw_);
    fw_.start(data_config());
    started_ = true;
    input_register_game_input(fw_);
    seats_.init();
    seat_refresh(seats_, fw_);
  }
  void TearDown() override {
    if (started_) {
      fw_.shutdown();
      lumek::lumek_destroy(fw_);
    }
    for (SDL_Joystick* j : joys_) SDL_JoystickClose(j);
    SDL_Quit();
    DataRoot::TearDown();
  }
  // Delivers queued events to the input, refreshes the seats and builds the
  // pads: one fixed step.
  void step() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) input_accumulate_event(input_, fw_, e);
    seat_refresh(seats_, fw_);
    input_build_seat_pads(input_, fw_, params_);
  }
  static void push_key(SDL_Scancode sc, bool down = true) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
  }
  lumek::Framework fw_;
  bool started_ = false;
  SeatTable seats_;
  GameInput input_;
  SeatPadParams params_;
  std::vector<SDL_Joystick*> joys_;
};

}  // namespace input_test

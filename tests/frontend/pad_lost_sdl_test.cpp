// The pad-lost watch and dialog fed by SDL2 virtual gamepads through the real
// input chain: SDL events into the framework, the seat table refreshed from
// its controllers, the menu pad built from seat 1, as the run loop does.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "src/frontend/frontend.h"
#include "src/input/pad_model.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"
#include "tests/input/seat_input_fixture.h"

namespace {

class PadLossOnSdl : public input_test::SeatInput {
 protected:
  void start_with_pads(int pads) {
    start(SDL_INIT_GAMECONTROLLER, pads);
    fe.world = world.get();
    fe.seat_table = &seats_;
    fe.current = 21;
    fe.states[21].pad_pause = 1;
  }
  // One fixed step of the run loop, ending in the front end's pad check.
  void frame() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      input_accumulate_event(input_, fw_, e);
      JoinPress join;
      if (seat_join_press_from_event(e, join)) seats_.join_presses.push_back(join);
    }
    seat_refresh(seats_, fw_);
    input_build_seat_pads(input_, fw_, params_);
    ui.pad = input_.pads[0];
    frontend_check_pads(fe, ui);
    ++fe.tick;
  }
  // A press and release of the south button on pad `k`.
  void tap_a(int k) {
    SDL_JoystickSetVirtualButton(joys_[static_cast<size_t>(k)], SDL_CONTROLLER_BUTTON_A, 1);
    frame();
    SDL_JoystickSetVirtualButton(joys_[static_cast<size_t>(k)], SDL_CONTROLLER_BUTTON_A, 0);
  }
  SDL_JoystickID id_of(int k) const { return SDL_JoystickInstanceID(joys_[static_cast<size_t>(k)]); }
  void unplug(int k) {
    const SDL_JoystickID id = id_of(k);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) {
        ASSERT_EQ(SDL_JoystickDetachVirtual(i), 0) << SDL_GetError();
      }
    }
    SDL_JoystickClose(joys_[static_cast<size_t>(k)]);
    joys_[static_cast<size_t>(k)] = nullptr;
  }
  int plug_in() {
    SDL_Joystick* joy = input_test::attach_pad();
    EXPECT_NE(joy, nullptr) << SDL_GetError();
    joys_.push_back(joy);
    return static_cast<int>(joys_.size()) - 1;
  }
  bool shown() const { return fe.pad_watch.pad_dialog_shown; }

  std::unique_ptr<World> world = std::make_unique<World>();
  FrontEnd fe;
  Ui ui;
};

TEST_F(PadLossOnSdl, UnpluggingTheWatchedPadOpensAndAnotherPadTakesOver) {
  start_with_pads(2);
  frame();
  ASSERT_EQ(seats_.connected_pads.size(), 2u);
  tap_a(1);
  frontend_watch_accept_pad(fe);
  ASSERT_EQ(fe.pad_watch.watched_pad, id_of(1)) << "the pad that pressed accept is watched";
  frame();

  unplug(0);
  frame();
  EXPECT_FALSE(frontend_pad_lost(fe)) << "a pad nobody watches may leave";
  EXPECT_FALSE(shown());

  const SDL_JoystickID lost = id_of(1);
  unplug(1);
  frame();
  EXPECT_TRUE(seats_.connected_pads.empty());
  EXPECT_TRUE(frontend_pad_lost(fe));
  EXPECT_TRUE(shown());
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(shown()) << "the dialog stays while the pad is gone";

  const int other = plug_in();
  frame();
  ASSERT_EQ(seats_.connected_pads.size(), 1u);
  EXPECT_NE(id_of(other), lost);
  EXPECT_EQ(fe.pad_watch.watched_pad, id_of(other)) << "the pad plugged in since the loss takes over";
  EXPECT_FALSE(frontend_pad_lost(fe));
  frame();
  EXPECT_FALSE(shown());

  // The new pad is watched in turn.
  unplug(other);
  frame();
  EXPECT_TRUE(shown());
}

TEST_F(PadLossOnSdl, TheRemainingPadsAcceptClosesAndForgetsTheWatch) {
  start_with_pads(2);
  frame();
  tap_a(0);
  frontend_watch_accept_pad(fe);
  ASSERT_EQ(fe.pad_watch.watched_pad, id_of(0));
  frame();

  unplug(0);
  frame();
  ASSERT_TRUE(shown());
  // The other pad's presses only reach the dialog.
  SDL_JoystickSetVirtualButton(joys_[1], SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
  frame();
  SDL_JoystickSetVirtualButton(joys_[1], SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0);
  EXPECT_TRUE(shown());
  EXPECT_EQ(ui.pad.pressed, 0);

  tap_a(1);
  EXPECT_FALSE(shown());
  EXPECT_EQ(fe.pad_watch.watched_pad, -1);
  EXPECT_EQ(ui.pad.pressed, 0) << "the closing press does not reach the screen";
  frame();
  EXPECT_FALSE(shown());

  // Nothing is watched now: pads may come and go.
  const int other = plug_in();
  frame();
  unplug(other);
  unplug(1);
  frame();
  EXPECT_FALSE(frontend_pad_lost(fe));
  EXPECT_FALSE(shown());
}

TEST_F(PadLossOnSdl, ALossInAStateWithoutPauseWaitsForOneWithIt) {
  start_with_pads(1);
  fe.states[41].pad_pause = 0;
  fe.current = 41;
  frame();
  tap_a(0);
  frontend_watch_accept_pad(fe);
  frame();
  unplug(0);
  frame();
  EXPECT_TRUE(frontend_pad_lost(fe));
  EXPECT_FALSE(shown());
  fe.current = 21;
  frame();
  EXPECT_TRUE(shown());
}

}  // namespace

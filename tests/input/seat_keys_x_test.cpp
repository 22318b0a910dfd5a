// Keys through the X server: xdotool's events reach a focused SDL window and
// from there the seat pads. A tap between two steps reads as down for exactly
// one step; a held key stays down until it is let go.
#include <cstdlib>

#include "tests/input/seat_input_fixture.h"

namespace {

const std::string kFind = "xdotool search --sync --name '^seat keys$'";

class SeatKeys : public input_test::SeatInput {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    start(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    window_ = SDL_CreateWindow("seat keys", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    settle();
    run(kFind + " windowfocus --sync %1");
    settle();
    input_ = GameInput{};
  }
  void TearDown() override {
    if (window_) SDL_DestroyWindow(window_);
    SeatInput::TearDown();
  }
  static void run(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }
  // Lets the X events arrive without running a step.
  void settle() {
    for (int i = 0; i < 20; ++i) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) input_accumulate_event(input_, fw_, e);
      SDL_Delay(10);
    }
  }
  SDL_Window* window_ = nullptr;
};

TEST_F(SeatKeys, TapCountsForOneStepAndHoldStays) {
  step();
  ASSERT_EQ(input_.pads[0].buttons, 0);
  run("xdotool key --delay 0 space");  // down and up before the next step
  settle();
  step();
  EXPECT_TRUE(input_.pads[0].buttons & kPadA);
  EXPECT_TRUE(input_pad_accept_pressed(input_.pads[0]));
  step();
  EXPECT_FALSE(input_.pads[0].buttons & kPadA);

  run("xdotool keydown d");
  settle();
  step();
  step();
  EXPECT_EQ(input_.pads[0].left_x, 32767);
  EXPECT_EQ(input_.pads[0].left_dirs, kPadRight);
  run("xdotool keyup d");
  settle();
  step();
  EXPECT_EQ(input_.pads[0].left_x, 0);

  // Escape held through a fight's steps is Start, not Back.
  params_.escape_is_start = true;
  run("xdotool keydown Escape");
  settle();
  step();
  step();
  EXPECT_TRUE(input_.pads[0].buttons & kPadStart);
  EXPECT_FALSE(input_.pads[0].buttons & kPadBack);
  run("xdotool keyup Escape");
}

}  // namespace

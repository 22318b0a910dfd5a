// Keyboard and mouse through the X server: xdotool's XTest events reach a
// focused SDL window, and from there SDL's keyboard and mouse state.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/lumek/framework.h"
#include "tests/framework/lumek_fixture.h"

using namespace lumek;

namespace {

// With --sync the search waits until the window exists. The title must match the one given to
// SDL_CreateWindow, and a chained command refers to the window found as %1.
const std::string kFind = "xdotool search --sync --name '^lumek input$'";

class RealInput : public lumek_test::DataRoot {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("lumek input", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    settle();
    // Keys sent through XTest go to the focused window, so the tests cannot type before this has
    // worked.
    run(kFind + " windowfocus --sync %1");
    settle();
  }
  void TearDown() override {
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
    DataRoot::TearDown();
  }
  // A failed ASSERT returns from run() alone: the test is marked as failed, but its caller carries
  // on.
  static void run(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }
  // Polls for about 200 ms, 20 rounds of 10 ms, because the X events arrive some time after
  // xdotool returns. Until a test sets fw_, the events are drained and dropped.
  void settle() {
    for (int i = 0; i < 20; ++i) {
      SDL_Event e;
      while (SDL_PollEvent(&e))
        if (fw_ && fw_->has_context()) fw_->handle_event(e);
      SDL_Delay(10);
    }
  }
  SDL_Window* window_ = nullptr;
  Framework* fw_ = nullptr;
};

}  // namespace

TEST_F(RealInput, KeysButtonsAndWheelReachActions) {
  Framework fw;
  fw_ = &fw;
  lumek_create(fw);
  FrameworkConfig cfg;
  cfg.data_root = root_.string();
  fw.start(cfg);
  ActionRegistry reg;
  reg.add_button_action(0, "accept", "menu", 0);
  reg.add_button_action(1, "fire", "play", 0);
  reg.add_axis1d_action(0, "zoom", "play", 0);
  fw.register_actions(reg);
  FrameworkContext& ctx = fw.context();
  ctx.ensure_defaults();
  BindsProfile b = ctx.binds_profiles[0];
  b.add_button_bind({0, 0});    // Keyboard A
  b.add_button_bind({106, 1});  // Mouse Left
  b.add_axis1d_bind({2, 0, 1, 0});
  ASSERT_TRUE(fw.store_binds_profile(b));
  fw.toggle_player_device(0, lumek_make_device_ref(DEVICE_MOUSE, 0));

  fw.poll_input();
  EXPECT_FALSE(fw.action_pressed(0, 0));
  run("xdotool keydown a");
  settle();
  fw.poll_input();
  EXPECT_TRUE(fw.action_pressed(0, 0));
  run("xdotool keyup a");
  settle();
  fw.poll_input();
  EXPECT_FALSE(fw.action_pressed(0, 0));

  run(kFind + " mousemove --window %1 50 50");
  run("xdotool mousedown 1");
  settle();
  fw.poll_input();
  EXPECT_TRUE(fw.action_pressed(0, 1));
  EXPECT_EQ(ctx.input.mouse_x, 50);
  run("xdotool mouseup 1");
  settle();
  fw.poll_input();
  EXPECT_FALSE(fw.action_pressed(0, 1));

  // X reports a wheel notch up as a click of button 4. Three notches read as 0.3, which lies
  // between the two thresholds below.
  run("xdotool click 4 click 4 click 4");
  settle();
  fw.poll_input();
  EXPECT_EQ(ctx.input.wheel, 3);
  EXPECT_EQ(ctx.input.wheel_this_poll, 3);
  EXPECT_TRUE(fw.action_axis1d_reached(0, 0, 0.25f));
  EXPECT_FALSE(fw.action_axis1d_reached(0, 0, 0.35f));
  fw.shutdown();
  // The framework is a local of this test, so the pointer is cleared before it dangles.
  fw_ = nullptr;
}

// Typing through the X server: "A" sent by xdotool to a focused SDL window
// arrives as text input while the name entry runs its typing phase and
// becomes the grid's full-width A at the end of the pilot's name.
#include <SDL.h>

#include <cstdlib>
#include <string>

#include "src/frontend/name_entry.h"
#include "src/story/town_name_entry.h"
#include "tests/frontend/screen_fixture.h"

namespace {

constexpr int16_t kGlyphA = 33;

struct NameEntryTyping : fixtures::ScreenFixture {
  SDL_Window* window = nullptr;

  void SetUp() override {
    ScreenFixture::SetUp();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("name entry typing", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_StopTextInput();  // SDL2 starts it with the video
    pump();
    run("xdotool search --sync --name '^name entry typing$' windowfocus --sync %1");
    pump();
    ui.font.glyph_of[0xFF21] = kGlyphA;
    LayoutTable& grid = table("name_entry", "name_entry_grid");
    grid.strings.assign(180, "");
    grid.strings[3] = "\xEF\xBC\xA1";
    for (int16_t& g : world->profile.name) g = -1;
    frontend_target_pilot_name(fe);
    fe.window = window;
  }
  void TearDown() override {
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
  static void run(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }
  // The run loop's part: every event offered to the front end, then a tick's update.
  void pump() {
    for (int i = 0; i < 20; ++i) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) frontend_handle_event(fe, ui, e);
      SDL_Delay(10);
    }
  }
};

TEST_F(NameEntryTyping, TypedAIsAddedAndTextInputFollowsThePhase) {
  enter(22, 8);
  ASSERT_TRUE(run_to_phase(2));
  update();
  EXPECT_TRUE(SDL_IsTextInputActive());
  run("xdotool type --delay 20 A");
  pump();
  update();
  EXPECT_EQ(world->profile.name[0], kGlyphA);
  EXPECT_EQ(fe.screen.record<NameEntryScreen>().length, 1);
  // Leaving the screen turns text input off.
  state_leave(fe, ui);
  EXPECT_FALSE(SDL_IsTextInputActive());
}

}  // namespace

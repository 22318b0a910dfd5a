// A front end and a Ui with a World for driving one screen by hand: layout
// tables go straight into the Ui's cache, the pad and the pointer are set
// per update, and nothing is read from packs or played.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/frontend/frontend.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace fixtures {

struct ScreenInput {
  uint16_t pressed = 0;
  uint16_t repeat = 0;
  uint16_t buttons = 0;
  bool click = false;        // the pointer's left press
  bool right_click = false;  // the pointer's cancel click
  float x = -1, y = -1;      // where the pointer is (visible and moved when given)
  int32_t wheel = 0;
};

struct ScreenFixture : ::testing::Test {
  std::unique_ptr<World> world = std::make_unique<World>();
  GameOptions options;
  FrontEnd fe;
  Ui ui;

  void SetUp() override {
    fe.world = world.get();
    fe.game_options = &options;
    for (int32_t s = 0; s < kStateCount; ++s) fe.states[s].cadence = 60;
    ui.cadence = 60;
  }

  // A table of numbers (or strings) in layout file `file`.
  LayoutTable& table(const std::string& file, const std::string& name) {
    LayoutTable& t = ui.layout_cache[file].emplace_back();
    t.name = name;
    return t;
  }

  // Enters `state` as if coming from `from`; stdout's state line is dropped.
  void enter(int32_t state, int32_t from) {
    fe.current = from;
    testing::internal::CaptureStdout();
    state_enter(fe, ui, state);
    testing::internal::GetCapturedStdout();
  }

  void update(const ScreenInput& in = {}) {
    ui.clear_draw_list();
    ui.frame_counter += 1;
    ui.pad.pressed = in.pressed;
    ui.pad.repeat = in.repeat;
    ui.pad.buttons = in.buttons;
    UiPointer& p = ui.pointer;
    p.pressed = in.click;
    p.right_click = in.right_click;
    p.wheel = in.wheel;
    p.moved = in.x >= 0;
    if (in.x >= 0) {
      p.x = in.x;
      p.y = in.y;
      p.visible = 1;
    }
    state_update(fe, ui);
    ui.draw_fade();
  }

  // Updates until the phase is reached (at most n updates); false if not.
  bool run_to_phase(int32_t phase, int n = 400) {
    for (int i = 0; i < n && fe.screen.phase != phase; ++i) update();
    return fe.screen.phase == phase;
  }
};

}  // namespace fixtures

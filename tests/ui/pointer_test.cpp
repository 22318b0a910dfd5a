// The pointer: window mapping, events collected and latched, hiding, and hit
// rectangles moved like the anchored items they cover.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "src/ui/ui_kit.h"

namespace {

SDL_Event motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event button(uint32_t type, uint8_t which) {
  SDL_Event e{};
  e.type = type;
  e.button.button = which;
  return e;
}

SDL_Event simple(uint32_t type) {
  SDL_Event e{};
  e.type = type;
  return e;
}

TEST(Pointer, WindowMapping) {
  float x, y;
  ui_pointer_map(640, 480, 1280, 960, &x, &y);
  EXPECT_FLOAT_EQ(x, 320);
  EXPECT_FLOAT_EQ(y, 240);
  ui_pointer_map(240, 0, 1920, 1080, &x, &y);
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_FLOAT_EQ(y, 0);
  ui_pointer_map(0, 0, 1920, 1080, &x, &y);
  EXPECT_LT(x, 0);  // the side room lies outside 0..640
}

TEST(Pointer, PressesCountOnlyWhileVisible) {
  UiPointer p;
  EXPECT_EQ(p.x, -1);
  // Hidden: a click is neither a press nor a hold.
  ui_pointer_event(p, button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), nullptr);
  ui_pointer_event(p, button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT), nullptr);
  p.end_frame();
  EXPECT_FALSE(p.pressed);
  EXPECT_FALSE(p.held);
  EXPECT_FALSE(p.released);  // no visible press before it
  // The first motion shows it; then the press counts.
  ui_pointer_event(p, motion(1, 1), nullptr);
  ui_pointer_event(p, button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), nullptr);
  ui_pointer_event(p, button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), nullptr);
  EXPECT_FALSE(p.pressed);  // collected, not latched yet
  p.end_frame();
  EXPECT_TRUE(p.visible);
  EXPECT_TRUE(p.moved);
  EXPECT_TRUE(p.pressed);
  EXPECT_TRUE(p.right_click);
  EXPECT_TRUE(p.held);
  ui_pointer_event(p, button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT), nullptr);
  p.end_frame();
  EXPECT_FALSE(p.pressed);
  EXPECT_FALSE(p.moved);
  EXPECT_TRUE(p.released);
  EXPECT_FALSE(p.held);
  // A key hides it and forgets the hover; a small stick motion does not hide it.
  p.hover_index = 3;
  SDL_Event axis = simple(SDL_CONTROLLERAXISMOTION);
  axis.caxis.value = 16000;
  ui_pointer_event(p, axis, nullptr);
  EXPECT_TRUE(p.visible);
  axis.caxis.value = -20000;
  ui_pointer_event(p, axis, nullptr);
  EXPECT_FALSE(p.visible);
  ui_pointer_event(p, motion(1, 1), nullptr);
  ui_pointer_event(p, simple(SDL_KEYDOWN), nullptr);
  EXPECT_FALSE(p.visible);
  EXPECT_EQ(p.hover_index, -1);
}

TEST(Pointer, WheelAndRepeatedMotion) {
  UiPointer p;
  for (int y : {2, 1, -3}) {
    SDL_Event e = simple(SDL_MOUSEWHEEL);
    e.wheel.y = y;
    ui_pointer_event(p, e, nullptr);
  }
  ui_pointer_event(p, motion(0, 0), nullptr);
  p.end_frame();
  EXPECT_EQ(p.wheel, 1);
  EXPECT_TRUE(p.moved);
  ui_pointer_event(p, motion(0, 0), nullptr);  // same place while visible
  p.end_frame();
  EXPECT_FALSE(p.moved);
  EXPECT_EQ(p.wheel, 0);
}

TEST(Pointer, HitsFollowTheAnchors) {
  std::vector<AnchorScreen> screens;
  std::string error;
  ASSERT_TRUE(load_anchors_text(screens, "(screen s (states 1) (sprite 7 right))", "t", error));
  Renderer renderer;
  renderer.target_width = 1920;
  renderer.target_height = 1080;
  Ui ui;
  ui.renderer = &renderer;
  ui.anchor_screens = screens;
  ui.set_screen(1);
  ASSERT_NE(ui.pointer.screen, nullptr);
  UiPointer& p = ui.pointer;
  // A right-anchored box at 560..600 is drawn 106.67 units further right.
  UiRect rects[2] = {{0, 0, 100, 100, 3}, {560, 100, 600, 140, 7}};
  float wx = 240 + 2.25f * (680 - 0), wy = 2.25f * 120;  // window point over 680, 120
  ui_pointer_map(wx, wy, 1920, 1080, &p.x, &p.y);
  EXPECT_NEAR(p.x, 680, 0.001f);
  p.visible = 1;
  EXPECT_EQ(p.pick_rect(rects, 2), 1);
  EXPECT_EQ(ui.pointer_pick(rects, 2), -1);  // neither moved nor pressed this frame
  p.moved = 1;
  EXPECT_EQ(ui.pointer_pick(rects, 2), 1);
  p.x = 580;  // where the box stands in 640 x 480: not where it is drawn
  EXPECT_EQ(p.pick_rect(rects, 2), -1);
  p.x = 50;
  p.y = 50;
  EXPECT_EQ(p.pick_rect(rects, 2), 0);
  EXPECT_EQ(p.pick_rect(nullptr, 2), -1);
  p.visible = 0;
  EXPECT_EQ(p.pick_rect(rects, 2), -1);
}

}  // namespace

// The key configuration and the screen adjust: the button map stays a
// permutation whatever is pressed on whichever row, the rows' values and
// defaults, the write-back on leaving, and the adjust's limits and keep
// question.
#include "src/frontend/key_config.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "tests/frontend/screen_fixture.h"

namespace key_config_test {

constexpr uint16_t kUp = 0x1, kDown = 0x2, kLeft = 0x4, kRight = 0x8, kA = 0x100, kB = 0x200;
constexpr uint16_t kX = 0x400, kY = 0x800, kBlack = 0x1000, kWhite = 0x2000, kLT = 0x4000, kRT = 0x8000;

TEST(KeyConfigMap, EveryPermutationStaysOneForEveryRowAndButton) {
  std::array<int32_t, 8> map;
  std::iota(map.begin(), map.end(), 0);
  int checked = 0;
  do {
    for (int32_t action = 0; action < 8; ++action)
      for (int32_t button = 0; button < 8; ++button) {
        PlayerButtons b;
        std::copy(map.begin(), map.end(), b.buttons);
        key_config_assign(b, action, button);
        std::array<int32_t, 8> sorted;
        std::copy(b.buttons, b.buttons + 8, sorted.begin());
        std::sort(sorted.begin(), sorted.end());
        ASSERT_TRUE(std::equal(sorted.begin(), sorted.end(), std::begin({0, 1, 2, 3, 4, 5, 6, 7})));
        ASSERT_EQ(b.buttons[action], button);
        // The old holder of the button took the action's old one; nothing else moved.
        int moved = 0;
        for (int32_t k = 0; k < 8; ++k)
          if (b.buttons[k] != map[k]) {
            ++moved;
            if (k != action) {
              ASSERT_EQ(b.buttons[k], map[action]);
            }
          }
        ASSERT_EQ(moved, map[action] == button ? 0 : 2);
        ++checked;
      }
  } while (std::next_permutation(map.begin(), map.end()));
  EXPECT_EQ(checked, 40320 * 64);
}

TEST(KeyConfigMap, PadButtonsInTheirOrder) {
  struct Case {
    uint16_t repeat;
    int32_t button;
  } cases[] = {{kA, 0},
               {kB, 1},
               {kX, 2},
               {kY, 3},
               {kLT, 4},
               {kRT, 5},
               {kWhite, 6},
               {kBlack, 7},
               {0, -1},
               {kUp | kDown, -1},
               {kBlack | kA, 0},
               {kWhite | kRT, 5},
               {kBlack | kWhite, 6}};
  for (const Case& c : cases) EXPECT_EQ(key_config_button_of(c.repeat), c.button) << c.repeat;
}

struct Screens : fixtures::ScreenFixture {
  void press(uint16_t b) { update({.pressed = b, .repeat = b}); }
};

TEST_F(Screens, KeyConfigEditsACopyAndLeavingWritesItToSeatZero) {
  world->profile.button_config = PlayerButtons{};
  enter(16, 26);
  ASSERT_TRUE(run_to_phase(2));
  KeyConfigScreen& k = fe.screen.record<KeyConfigScreen>();
  press(kRight);  // control: preferred
  EXPECT_EQ(k.work.control, 1);
  for (int i = 0; i < 3; ++i) press(kDown);
  ASSERT_EQ(k.cursor, 3);  // arm A
  press(kX);               // x is camouflage's: the two swap
  EXPECT_EQ(k.work.buttons[0], 2);
  EXPECT_EQ(k.work.buttons[7], 5);
  update({.pressed = kY, .repeat = kY, .click = true});  // a click update takes no button
  EXPECT_EQ(k.work.buttons[0], 2);
  EXPECT_EQ(world->profile.button_config.buttons[0], 5);  // only the copy so far
  // Defaults restore the map alone.
  for (int i = 0; i < 8; ++i) press(kDown);
  ASSERT_EQ(k.cursor, 11);
  press(kA);
  EXPECT_EQ(k.work.buttons[0], 5);
  EXPECT_EQ(k.work.buttons[7], 2);
  EXPECT_EQ(k.work.control, 1);
  press(kUp);
  press(kA);  // on camouflage's row a is just a button: it swaps with jump's
  EXPECT_EQ(k.work.buttons[7], 0);
  EXPECT_EQ(k.work.buttons[6], 2);
  const PlayerButtons edited = k.work;
  state_leave(fe, ui);
  EXPECT_EQ(world->profile.button_config.control, 1);
  EXPECT_TRUE(std::equal(edited.buttons, edited.buttons + 8, world->profile.button_config.buttons));
  EXPECT_TRUE(std::equal(edited.buttons, edited.buttons + 8, world->player_buttons[0].buttons));
  EXPECT_EQ(world->player_buttons[0].control, 1);
}

TEST_F(Screens, AdjustStopsAtItsLimitsAndNoRestoresTheShift) {
  options.screen_shift[0] = 4;
  options.screen_shift[1] = -3;
  enter(0, 26);
  ASSERT_TRUE(run_to_phase(2));
  AdjustScreen& a = fe.screen.record<AdjustScreen>();
  struct Hold {
    uint16_t dir;
    int32_t x, y;
  } holds[] = {{kRight, 30, -3}, {kLeft, -32, -3}, {kDown, -32, 14}, {kUp, -32, -16}};
  for (const Hold& h : holds) {
    for (int i = 0; i < 80; ++i) update({.repeat = h.dir});
    EXPECT_EQ(a.shift[0], h.x);
    EXPECT_EQ(a.shift[1], h.y);
    // The record follows at once; the tick hands it to the Ui.
    EXPECT_EQ(options.screen_shift[0], h.x);
    EXPECT_EQ(options.screen_shift[1], h.y);
  }
  update({.repeat = kX});
  EXPECT_EQ(a.shift[0], 0);
  EXPECT_EQ(a.shift[1], 0);
  update({.repeat = kRight});
  ASSERT_EQ(options.screen_shift[0], 1);
  fe.pending = -1;
  ui.pad = PadState{};
  testing::internal::CaptureStderr();
  frontend_tick(fe, ui);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ui.picture_offset[0], 1);

  // Any click asks the question; its choice starts on no.
  update({.click = true});
  ASSERT_EQ(fe.screen.phase, 3);
  EXPECT_EQ(a.choice, 1);
  a.box.loaded = true;
  for (int i = 0; i < 10 && !a.box.done; ++i) update();
  press(kLeft);
  EXPECT_EQ(a.choice, 0);
  press(kB);  // back moves to no
  EXPECT_EQ(a.choice, 1);
  press(kA);
  EXPECT_EQ(fe.screen.phase, 4);
  EXPECT_EQ(options.screen_shift[0], 4);
  EXPECT_EQ(options.screen_shift[1], -3);
  for (int i = 0; i < 60 && fe.exit_code < 0; ++i) update();
  EXPECT_EQ(fe.exit_code, 0);

  // Yes keeps the shift that was set.
  fe.exit_code = -1;
  enter(0, 26);
  ASSERT_TRUE(run_to_phase(2));
  update({.repeat = kDown});
  update({.pressed = kA});
  fe.screen.record<AdjustScreen>().box.loaded = true;
  for (int i = 0; i < 10 && !fe.screen.record<AdjustScreen>().box.done; ++i) update();
  press(kLeft);
  press(kA);
  EXPECT_EQ(options.screen_shift[1], -2);
}

}  // namespace key_config_test

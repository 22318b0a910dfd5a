// The system menu: the cursor it opens on, back moving to the garage item
// without leaving, the exit code of the chosen item and the name plate's
// start frame.
#include <gtest/gtest.h>

#include "src/frontend/system_menu.h"
#include "tests/frontend/screens_fixture.h"

namespace system_menu_test {

using screens_test::ScreenFixture;

constexpr uint16_t kDown = 0x2, kBack = 0x20, kA = 0x100;

struct SystemTest : ScreenFixture {
  void open(int32_t from) {
    enter_as(39, from);
    system_menu_enter(fe, ui);
    step(system_menu_update);
  }
};

TEST_F(SystemTest, CursorByPreviousState) {
  struct Case {
    int32_t from, cursor;
  } cases[] = {{31, 0}, {17, 1}, {46, 1}, {43, 2}, {26, 3}, {13, 0}, {21, 0}};
  for (const Case& c : cases) {
    open(c.from);
    EXPECT_EQ(fe.screen.record<SystemScreen>().cursor, c.cursor) << c.from;
  }
}

TEST_F(SystemTest, BackGoesToGarageItemThenAcceptLeaves) {
  ui.fade_state = 2;
  ui.frame_counter = 500;
  open(31);
  EXPECT_EQ(fe.screen.record<SystemScreen>().first_frame, -1);
  while (fe.screen.phase == 1) step(system_menu_update);
  // The plate slides in from the frame the menu became active.
  EXPECT_EQ(fe.screen.record<SystemScreen>().first_frame, static_cast<int32_t>(ui.frame_counter));
  EXPECT_GT(ui.frame_counter, 500u + 29u);
  press(kBack);
  step(system_menu_update);
  EXPECT_EQ(fe.screen.record<SystemScreen>().cursor, kSystemGarageItem);
  EXPECT_EQ(plays(3), 1);
  press(kBack);
  step(system_menu_update);
  EXPECT_EQ(plays(3), 1) << "already on the garage item";
  EXPECT_EQ(fe.screen.phase, 2);
  EXPECT_EQ(fe.exit_code, -1);
  press(kA);
  step(system_menu_update);
  EXPECT_EQ(plays(5), 1);
  EXPECT_EQ(fe.screen.phase, 3);
  steps(40, system_menu_update);
  EXPECT_EQ(fe.exit_code, 4);
  int32_t next = -1;
  ASSERT_TRUE(state_next_rule(fe, 39, fe.exit_code, next));
  EXPECT_EQ(next, 13);
}

TEST_F(SystemTest, StepAndChooseEachItem) {
  for (int32_t item = 0; item < kSystemItems; ++item) {
    ui.fade_state = 0;
    open(13);
    step(system_menu_update);
    for (int32_t i = 0; i < item; ++i) {
      press(kDown);
      step(system_menu_update);
    }
    press(kA);
    step(system_menu_update);
    steps(40, system_menu_update);
    EXPECT_EQ(fe.exit_code, item);
  }
}

}  // namespace system_menu_test

// The pad-lost watch and dialog over a seat table the tests fill, and the
// developer switches of the same check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "src/frontend/frontend.h"
#include "src/input/seats.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

// Drives the pad check by hand, without SDL. A test fills the seat table's join presses, lets
// frontend_watch_accept_pad pick the pad to watch, then changes connected_pads and runs check() to
// see whether the dialog opens, holds input back or closes. Each check() is one tick, so the
// number of checks run also decides when a forced dialog opens. The last two tests call the digit
// and dialog functions directly, without the fixture.
struct PadFixture : ::testing::Test {
  std::unique_ptr<World> world = std::make_unique<World>();
  FrontEnd fe;
  Ui ui;
  SeatTable seats;

  void SetUp() override {
    // The environment belongs to the whole process, so a value set in the shell would otherwise
    // force a dialog in tests that expect none.
    unsetenv("KESTRELGRIND_DEV_PAD_LOST");
    unsetenv("KESTRELGRIND_DEV_SONGS");
    fe.world = world.get();
    fe.seat_table = &seats;
    fe.current = 21;
    fe.states[21].pad_pause = 1;
    fe.states[41].pad_pause = 0;
    // Pad 4 is the one most tests watch and lose; 9 is there from the start, so it does not count
    // as a replacement.
    seats.connected_pads = {4, 9};
  }
  void TearDown() override {
    unsetenv("KESTRELGRIND_DEV_PAD_LOST");
    unsetenv("KESTRELGRIND_DEV_SONGS");
  }
  void start_with(SeatDevice device) {
    seats.join_presses = {JoinPress{device, 1, 0, {}}};
    frontend_watch_accept_pad(fe);
  }
  // One check with `pressed` on the menu pad.
  void check(uint16_t pressed = 0) {
    // A fresh PadState keeps the buttons of an earlier check from counting again.
    ui.pad = PadState{};
    ui.pad.pressed = ui.pad.buttons = pressed;
    frontend_check_pads(fe, ui);
    ++fe.tick;
  }
};

TEST_F(PadFixture, AKeyboardStartWatchesNothing) {
  start_with(kSeatKeyboard);
  EXPECT_EQ(fe.pad_watch.watched_pad, -1);
  seats.connected_pads.clear();
  check();
  EXPECT_FALSE(frontend_pad_lost(fe));
  EXPECT_FALSE(fe.pad_watch.pad_dialog_shown);
}

TEST_F(PadFixture, TheSmallestAcceptingPadIsWatched) {
  // Pads 9 and 4 press accept, so 4 wins although it is listed later; pad 2 is lower still, but
  // its press is not an accept.
  seats.join_presses = {JoinPress{seat_device_pad(9), 1, 0, {}}, JoinPress{seat_device_pad(2), 0, 1, {}},
                        JoinPress{seat_device_pad(4), 1, 0, {}}, JoinPress{kSeatKeyboard, 1, 0, {}}};
  frontend_watch_accept_pad(fe);
  EXPECT_EQ(fe.pad_watch.watched_pad, 4);
}

TEST_F(PadFixture, LossOpensOnlyWhereTheStateAllowsAndNoFadeRuns) {
  start_with(seat_device_pad(4));
  fe.current = 41;
  seats.connected_pads = {9};
  check();
  EXPECT_TRUE(frontend_pad_lost(fe));
  EXPECT_FALSE(fe.pad_watch.pad_dialog_shown) << "state 41 takes no pause";
  fe.current = 21;
  ui.fade_state = 3;
  check();
  EXPECT_FALSE(fe.pad_watch.pad_dialog_shown) << "the dialog waits for the fade";
  ui.fade_state = 0;
  check();
  EXPECT_TRUE(fe.pad_watch.pad_dialog_shown);

  // While it stays, the state below sees no input.
  ui.pointer.pressed = 1;
  check(0x1);
  EXPECT_TRUE(fe.pad_watch.pad_dialog_shown);
  EXPECT_EQ(ui.pad.pressed, 0);
  EXPECT_FALSE(ui.pointer.pressed);

  // Another pad plugged in takes over and closes it.
  seats.connected_pads = {9, 12};
  // This check moves the watch to 12, the pad that was not there at the loss; the dialog is
  // expected closed only after one more.
  check();
  EXPECT_EQ(fe.pad_watch.watched_pad, 12);
  EXPECT_FALSE(frontend_pad_lost(fe));
  check();
  EXPECT_FALSE(fe.pad_watch.pad_dialog_shown);
}

TEST_F(PadFixture, AcceptWhileStillLostForgetsTheWatch) {
  start_with(seat_device_pad(4));
  seats.connected_pads = {};
  check();
  check();
  ASSERT_TRUE(fe.pad_watch.pad_dialog_shown);
  check(kPadA);
  EXPECT_FALSE(fe.pad_watch.pad_dialog_shown);
  EXPECT_EQ(fe.pad_watch.watched_pad, -1);
  EXPECT_EQ(ui.pad.pressed, 0) << "the closing press does not reach the screen";
  // Pad 4 is still gone, so the dialog would open again here if the accept had left it watched.
  check();
  EXPECT_FALSE(fe.pad_watch.pad_dialog_shown);
}

TEST_F(PadFixture, AForcedDialogOpensAtItsTickAndClosesOnlyOnAccept) {
  setenv("KESTRELGRIND_DEV_PAD_LOST", "3", 1);
  setenv("KESTRELGRIND_DEV_SONGS", "200", 1);
  fe.seat_table = nullptr;  // no watch: a forced dialog still opens
  // With the value 3, the checks at ticks 0, 1 and 2 leave the dialog shut and the fourth, at tick
  // 3, opens it.
  for (int i = 0; i < 3; ++i) check();
  EXPECT_FALSE(fe.pad_watch.pad_dialog_shown);
  check();
  EXPECT_TRUE(fe.pad_watch.pad_dialog_shown);
  for (int i = 0; i < 5; ++i) check(0x2);
  EXPECT_TRUE(fe.pad_watch.pad_dialog_shown);
  check(kPadA);
  EXPECT_FALSE(fe.pad_watch.pad_dialog_shown);
  int owned = 0;
  for (uint8_t s : world->story.songs) owned += s;
  // Asking for 200 songs ends at 78 owned.
  EXPECT_EQ(owned, 78);
}

TEST_F(PadFixture, AForcedDialogClosesWhenTheStateNoLongerTakesThePause) {
  setenv("KESTRELGRIND_DEV_PAD_LOST", "0", 1);
  fe.seat_table = nullptr;
  check();
  ASSERT_TRUE(fe.pad_watch.pad_dialog_shown);
  fe.current = 41;
  ui.pointer.pressed = 1;
  check(0x2);
  EXPECT_FALSE(fe.pad_watch.pad_dialog_shown);
  EXPECT_TRUE(ui.pointer.pressed) << "the state's pointer input is its own again";
}

// The lowest set bit picks the digit, whose last byte counts up from 0x91 at bit 0: 0b1010 has bit
// 1 lowest and gives 0x92. With no bit set, or `named` false, the result is the one for bit 0.
TEST(PadLostDigit, NamesTheFirstMissingSeat) {
  struct Case {
    uint32_t missing;
    bool named;
    const char* digit;
  } cases[] = {
      {0b0100, true, "\xEF\xBC\x93"}, {0b0011, true, "\xEF\xBC\x91"}, {0b0100, false, "\xEF\xBC\x91"},
      {0, true, "\xEF\xBC\x91"},      {0b1010, true, "\xEF\xBC\x92"}, {0b1000, true, "\xEF\xBC\x94"},
  };
  for (const Case& c : cases) EXPECT_EQ(frontend_pad_lost_digit(c.missing, c.named), c.digit) << c.missing;
}

// The box carries on only if the dialog was also run on the tick before: 11 follows 10, but 13
// comes after a skipped 12 and resets it.
TEST(PadLostDialog, ReopensItsBoxAfterATickWithoutIt) {
  FrontEnd fe;
  Ui ui;
  fe.tick = 10;
  frontend_pad_lost_dialog(fe, ui, false);
  EXPECT_TRUE(fe.pad_watch.box_reset);
  fe.tick = 11;
  frontend_pad_lost_dialog(fe, ui, false);
  EXPECT_FALSE(fe.pad_watch.box_reset);
  fe.tick = 13;
  frontend_pad_lost_dialog(fe, ui, false);
  EXPECT_TRUE(fe.pad_watch.box_reset);
}

}  // namespace

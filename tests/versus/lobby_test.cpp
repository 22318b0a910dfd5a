// The lobby itself: layout numbers by address, slot anchors and digits, the
// join intro's cascade, joining and its refusals, the start question, and
// leaving; entry modes from a fight.
#include <gtest/gtest.h>

#include "tests/versus/lobby_fixture.h"

namespace {

using lobby_test::kA;
using lobby_test::kB;
using lobby_test::kPads;
using lobby_test::kRight;
using lobby_test::LobbyFixture;
using lobby_test::row_image;

// A table's numbers lie 4 bytes apart from its va, so {1, 2, 3} at 0x100 fill 0x100, 0x104 and
// 0x108. Tables are taken in vector order, so the third one's 20 replaces the 2 at 0x104. The
// second row {9} leaves no trace: 0x208 would be its place if rows were run together.
TEST(VsLayout, NumbersByAddressFirstRowFallbackLaterWins) {
  std::vector<LayoutTable> tables(3);
  tables[0].va = 0x100;
  tables[0].numbers = {1, 2, 3};
  tables[1].va = 0x200;
  tables[1].row_numbers = {{7, 8}, {9}};  // no numbers of its own: its first row
  tables[2].va = 0x104;
  tables[2].numbers = {20};  // overwrites 0x104
  const VsValueMap map = vs_values_from_tables(tables);
  EXPECT_EQ(map.at(0x100), 1);
  EXPECT_EQ(map.at(0x104), 20);
  EXPECT_EQ(map.at(0x108), 3);
  EXPECT_EQ(map.at(0x200), 7);
  EXPECT_EQ(map.at(0x204), 8);
  EXPECT_EQ(map.count(0x208), 0u);
}

TEST_F(LobbyFixture, ValuesAndPairsOfTheLayout) {
  EXPECT_EQ(vs_int(ui, 0x1FFBB8), 5);
  EXPECT_EQ(vs_int(ui, 0x12345678), 0);  // missing
  const VsPair wins = vs_value_pair(ui, 0x1FFB38, 2);
  EXPECT_EQ(wins.x, 420);
  EXPECT_EQ(wins.y, 20);
}

// The expected corners come from a 10 x 10 slot at (60, 100) drawn at half scale. Anchor 4 keeps
// the top left corner, 3 the top right, 2 the bottom left and 1 the bottom right, so the drawn
// corner moves by 10 - 5 = 5 on the axes held at the far side. Anchor 0 keeps the centre and moves
// it by 2.5 on both.
TEST_F(LobbyFixture, SlotsGrowFromTheirAnchor) {
  struct Case {
    int32_t anchor;
    float x, y;
  } cases[] = {{0, 62.5f, 102.5f}, {1, 65, 105}, {2, 60, 105}, {3, 65, 100}, {4, 60, 100}};
  for (const Case& c : cases) {
    ui.clear_draw_list();
    // The colour argument counts only when the last argument is true, here for anchor 2; the other
    // anchors must show the row's own 0xFF112233.
    vs_draw_slot(ui, 5, 0.5f, 0.5f, c.anchor, 0xFF00FF00u, c.anchor == 2);
    const std::vector<SpriteQuad> q = quads(row_image(5));
    ASSERT_EQ(q.size(), 1u) << c.anchor;
    EXPECT_FLOAT_EQ(q[0].position[0], c.x) << c.anchor;
    EXPECT_FLOAT_EQ(q[0].position[1], c.y) << c.anchor;
    EXPECT_EQ(q[0].colour, c.anchor == 2 ? 0xFF00FF00u : 0xFF112233u) << c.anchor;
  }
  ui.clear_draw_list();
  // A zero scale on one axis is enough to draw nothing, and so is slot index 121 at full scale.
  vs_draw_slot(ui, 5, 0, 1, 0, 0, false);
  vs_draw_slot(ui, 121, 1, 1, 0, 0, false);
  EXPECT_TRUE(ui.sprites.empty());
  // With kVsNoAnchor set on the slot the anchor argument is ignored: anchor 1 would give x = 65,
  // but the sprite stays at 60.
  ui.layout_cache[kVsFile][0].sprite_slots[5].flags = kVsNoAnchor;
  vs_draw_slot(ui, 5, 0.5f, 0.5f, 1, 0, false);
  ASSERT_EQ(quads(row_image(5)).size(), 1u);
  EXPECT_FLOAT_EQ(quads(row_image(5))[0].position[0], 60);
}

// The hundreds digit is capped, not the number: 1234 has 12 hundreds, shown as 9, while the tens
// and ones stay 3 and 4, giving 934 and not 999. Digit d is drawn with row 72 + d.
TEST_F(LobbyFixture, NumbersShowNineHundredsAtMost) {
  vs_draw_number(ui, 1234, 10, 40, 0.5f);
  const int32_t digits[3] = {9, 3, 4};
  for (int k = 0; k < 3; ++k) {
    const std::vector<SpriteQuad> q = quads(row_image(72 + digits[k]));
    ASSERT_EQ(q.size(), 1u) << k;
    // The step of 13 per digit is not scaled. The scale of 0.5 takes a 10 high digit to 5, and
    // half of the lost height moves y from 40 to 42.5.
    EXPECT_FLOAT_EQ(q[0].position[0], 10 + 13.0f * k);
    EXPECT_FLOAT_EQ(q[0].position[1], 42.5f);  // kept centred
    EXPECT_EQ(q[0].flags & kUiHidden, 0u) << k;
    EXPECT_GT(q[0].opacity, 0) << k;
  }
  ui.clear_draw_list();
  vs_draw_number(ui, 7, 0, 0, 1);
  EXPECT_EQ(quads(row_image(72)).size(), 2u);  // leading zeros
}

// The sprite of row 1 grows over 15 updates and later shrinks over 15. At c = 7 it has 7/15 of its
// height; at c = 80 it has lost 5/15, which puts the start of the shrinking at 75. That is also
// when the first panel opens, and the others follow 4 updates apart: 75, 79, 83, 87.
TEST_F(LobbyFixture, JoinIntroScalesAndOpensThePanelsInTurn) {
  enter();
  update();  // phase 0
  EXPECT_EQ(lobby().phase, kVsPhaseLineUp);
  // Holds the first c at which each seat's animation is no longer kVsHidden; -1 means not yet, so
  // later changes of state don't overwrite it.
  int32_t opened[4] = {-1, -1, -1, -1};
  for (int c = 0; c < 90; ++c) {
    update();
    for (int k = 0; k < 4; ++k)
      if (opened[k] < 0 && lobby().seat[k].anim_state[0] != kVsHidden) opened[k] = c;
    if (c == 7 || c == 80) {
      const float f = c == 7 ? 7.0f / 15 : 1 - 5.0f / 15;
      const std::vector<SpriteQuad> q = quads(row_image(1));
      ASSERT_EQ(q.size(), 1u) << c;
      EXPECT_NEAR(q[0].size[1], 10 * f, 1e-4) << c;
    }
  }
  EXPECT_TRUE(seats.enabled);
  EXPECT_EQ(opened[0], 75);
  EXPECT_EQ(opened[1], 79);
  EXPECT_EQ(opened[2], 83);
  EXPECT_EQ(opened[3], 87);
  EXPECT_EQ(lobby().phase, kVsPhaseJoin);
  EXPECT_EQ(lobby().step, 0);
}

struct JoinTest : LobbyFixture {
  void open_joining() {
    // Runs the intro through to step 1 of the join phase, where presses are taken. It has to
    // return void, since ASSERT_TRUE leaves the function without a value.
    enter();
    ASSERT_TRUE(run_to(kVsPhaseJoin, 1));
  }
};

TEST_F(JoinTest, APadJoinsAndWaitsForItsRelease) {
  open_joining();
  join_press(seat_device_pad(kPads[0]), true);
  // A press is handled by the next update, whose printed number is one above the tick read here,
  // so this must be read before update_printed() runs.
  const int32_t at = fe.tick + 1;
  EXPECT_EQ(update_printed(), "vs: Pad 1 joins as seat 1 (update " + std::to_string(at) + ")\n");
  EXPECT_TRUE(lobby().joined[0]);
  EXPECT_EQ(plays(5), 1);
  // The update after joining: released, but too soon for a cancel.
  ui.pads[0].pressed = kB;
  join_press(seat_device_pad(kPads[1]), true);
  EXPECT_EQ(update_printed(), "vs: Pad 2 joins as seat 2 (update " + std::to_string(at + 1) + ")\n");
  EXPECT_TRUE(lobby().joined[0]);
  // Then in time, but the buttons are still down.
  pad(0, kB);
  update();
  EXPECT_TRUE(lobby().joined[0]) << "a cancel while holding is not taken";
  // The hold flag lasts while kA is still given as pad's third argument and clears in the next
  // update, which gets no such input. Only then does kB free the seat, in both the lobby's and the
  // seats' own record.
  pad(0, 0, kA);
  update();
  EXPECT_TRUE(lobby().seat[0].hold);
  update();
  EXPECT_FALSE(lobby().seat[0].hold);
  pad(0, kB);
  update();
  EXPECT_FALSE(lobby().joined[0]);
  EXPECT_FALSE(seats.seats[0].joined);
  EXPECT_EQ(plays(8), 1);
}

TEST_F(JoinTest, RefusalsAndAVanishedDevice) {
  open_joining();
  // Pads 104 and 105 have to be connected first, so that 104 can take the last seat and 105 is
  // refused for want of a seat, not for being absent.
  seats.connected_pads.push_back(104);
  seats.connected_pads.push_back(105);
  testing::internal::CaptureStdout();
  for (int p : {101, 102, 103, 104}) join_press(seat_device_pad(p), true);
  update();
  join_press(seat_device_pad(105), true);
  update();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(plays(8), 1) << "all four seats taken";
  updates(3);
  // A lone seat can't start.
  seats.connected_pads = {101};
  update();
  EXPECT_EQ(lobby().joined[1] + lobby().joined[2] + lobby().joined[3], 0);
  EXPECT_EQ(plays(8), 1) << "a vanished device goes silently";
  // The refused start raises the plays(8) count from 1 to 2 and leaves the step at 1.
  pad(0, kA);
  update();
  EXPECT_EQ(plays(8), 2);
  EXPECT_EQ(lobby().step, 1);
}

TEST_F(JoinTest, KeyboardClickJoinsAndItsSecondButtonLeaves) {
  open_joining();
  ui.pointer.pressed = 1;
  EXPECT_EQ(update_printed().rfind("vs: Keyboard and mouse joins as seat 1", 0), 0u);
  EXPECT_EQ(seats.keyboard_seat(), 0);
  // Who is seated is recorded twice, in seats and in the lobby, so both are cleared by hand. With
  // nobody seated the second button leaves the lobby instead of a seat.
  seats.leave(0);
  lobby().joined[0] = 0;
  ui.pointer.right_click = 1;
  update();
  EXPECT_EQ(lobby().step, 4);
  EXPECT_EQ(ui.fade_state, 1u);
  EXPECT_FLOAT_EQ(ui.fade_total, 34);
  updates(70);
  EXPECT_EQ(fe.exit_code, 0);
  int32_t next = -1;
  fe.versus = 1;
  // Exit code 0 leads to 40 as the next value, and the same call switches the seats and versus
  // off.
  ASSERT_TRUE(vs_lobby_next(fe, fe.exit_code, next));
  EXPECT_EQ(next, 40);
  EXPECT_FALSE(seats.enabled);
  EXPECT_EQ(fe.versus, 0);
}

// Either seated pad can drive the question: pad 1 opens it, pad 0 moves to No and confirms. Choice
// 0 is Yes, so the second round needs no move before kA.
TEST_F(JoinTest, TheStartQuestion) {
  open_joining();
  testing::internal::CaptureStdout();
  join_press(seat_device_pad(kPads[0]), true);
  join_press(seat_device_pad(kPads[1]), true);
  update();
  testing::internal::GetCapturedStdout();
  updates(3);
  pad(1, kA);
  update();
  ASSERT_EQ(lobby().step, 2);
  EXPECT_EQ(lobby().choice, 0);
  // No: every seat freed, joining anew.
  updates(9);
  pad(0, kRight);
  update();
  EXPECT_EQ(lobby().choice, 1);
  pad(0, kA);
  update();
  ASSERT_EQ(lobby().step, 3);
  updates(10);
  EXPECT_EQ(lobby().step, 1);
  EXPECT_TRUE(seats.enabled);
  EXPECT_FALSE(seats.seats[0].joined || seats.seats[1].joined);
  EXPECT_EQ(lobby().joined[0] + lobby().joined[1], 0);
  // Yes: on to the build pick.
  seat_pads(2);
  pad(0, kA);
  update();
  ASSERT_EQ(lobby().step, 2);
  updates(9);
  pad(1, kA);
  update();
  EXPECT_EQ(lobby().step, 5);
  EXPECT_TRUE(run_to(kVsPhasePickIntro, -1, 60));
  EXPECT_TRUE(lobby().joined[0] && lobby().joined[1]);
}

// The entry mode is used up by entering: it reads -1 afterwards, so a mode can't carry over into a
// later entry. Mode -1 itself starts the join intro and drops the two seats made beforehand.
TEST_F(LobbyFixture, EntryModesFromAFightKeepTheSeats) {
  struct Case {
    int32_t mode, phase;
  } cases[] = {{1, kVsPhasePickIntro}, {2, kVsPhaseArea}, {-1, kVsPhaseJoinIntro}};
  for (const Case& c : cases) {
    seat_pads(2);
    enter(c.mode);
    update();
    update();
    EXPECT_EQ(lobby().phase, c.phase) << c.mode;
    EXPECT_EQ(lobby().entry_mode, -1);
    EXPECT_EQ(lobby().joined[0] + lobby().joined[1], c.mode == -1 ? 0 : 2) << c.mode;
  }
}

}  // namespace

// The area select: the menu's first item by the number of seats, pair and
// variant into the area, random ranges, accepts that don't count, cancel
// then back, the variant panel's ticks per seat, the pulse colour, and the
// hand-over to the fight.
#include <gtest/gtest.h>

#include <set>

#include "tests/versus/lobby_fixture.h"

namespace {

using lobby_test::kA;
using lobby_test::kB;
using lobby_test::kRight;
using lobby_test::LobbyFixture;

struct AreaTest : LobbyFixture {
  void open_area(int seats_taken) {
    seat_pads(seats_taken);
    enter(2);
    update();
    update();
    ASSERT_EQ(lobby().phase, kVsPhaseArea);
    updates(2);  // the first picture has been drawn
  }
  // Accept on the current pair, then a variant; the area stored.
  void choose(int32_t right_presses, int32_t variant) {
    for (int i = 0; i < right_presses; ++i) {
      pad(0, kRight);
      update();
      update();
    }
    pad(0, kA);
    update();
    ASSERT_EQ(lobby().area_step, 1);
    updates(12);
    ASSERT_EQ(lobby().area_step, 2);
    if (variant == 1) {
      pad(0, kRight);
      update();
    }
    pad(0, kA);
    update();
  }
};

TEST_F(AreaTest, PairAndVariantMakeTheArea) {
  open_area(2);
  EXPECT_EQ(lobby().area_cursor, 0);
  choose(1, 1);
  EXPECT_EQ(lobby().phase, kVsPhaseFight);
  EXPECT_EQ(lobby().area, 3);
  ASSERT_TRUE(run_to(kVsPhaseWaiting, -1, 60));
  EXPECT_EQ(fe.versus, 1);
  EXPECT_EQ(fe.exit_code, 1);
  int32_t next = -1;
  ASSERT_TRUE(vs_lobby_next(fe, 1, next));
  EXPECT_EQ(next, 6);
  EXPECT_TRUE(seats.enabled) << "the seats stay for the fight";
}

TEST_F(AreaTest, ThreeSeatsOfferTheFourthPairOnly) {
  open_area(3);
  EXPECT_EQ(lobby().area_cursor, 3);
  choose(0, 1);
  EXPECT_EQ(lobby().area, 7);
}

TEST_F(AreaTest, RandomRangesBySeats) {
  for (int seats_taken : {2, 3}) {
    std::set<int32_t> seen;
    for (int run = 0; run < 120; ++run) {
      open_area(seats_taken);
      lobby().area_cursor = lobby().area_shown = 4;
      pad(0, kA);
      update();
      ASSERT_EQ(lobby().phase, kVsPhaseFight);
      seen.insert(lobby().area);
    }
    if (seats_taken == 2)
      EXPECT_EQ(seen, (std::set<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    else
      EXPECT_EQ(seen, (std::set<int32_t>{6, 7}));
  }
}

TEST_F(AreaTest, AcceptDuringAnExchangeIsIgnored) {
  open_area(2);
  lobby().fade_start = static_cast<int32_t>(ui.frame_counter);
  const int32_t accepts = plays(5);
  pad(0, kA);
  pad(1, kA);  // the loop ended at seat 0
  update();
  EXPECT_EQ(lobby().area_step, 0);
  EXPECT_EQ(plays(5), accepts);
  lobby().area_shown = 2;  // another item's picture
  pad(1, kA);
  update();
  EXPECT_EQ(lobby().area_step, 0);
}

TEST_F(AreaTest, CancelMovesToBackThenBackLeavesToThePick) {
  open_area(2);
  pad(0, kB);
  update();
  EXPECT_EQ(lobby().area_cursor, 5);
  EXPECT_EQ(lobby().phase, kVsPhaseArea);
  update();
  pad(0, kA);
  update();
  EXPECT_EQ(lobby().phase, kVsPhaseBackToPick);
  ASSERT_TRUE(run_to(kVsPhasePick, 1, 200));
  EXPECT_FALSE(lobby().seat[0].ready);
}

TEST_F(AreaTest, EverySeatWithAPadAdvancesThePanel) {
  open_area(3);
  pad(0, kA);
  update();
  ASSERT_EQ(lobby().area_step, 1);
  update();
  EXPECT_EQ(lobby().area_ticks, 3);
  seat_pads(1);
  lobby().joined[1] = lobby().joined[2] = 0;
  update();
  EXPECT_EQ(lobby().area_ticks, 4);
}

TEST(VsPulse, AmberToWhiteOverSixtyFrames) {
  EXPECT_EQ(vs_pulse_colour(30), 0xFFFED77Fu);
  EXPECT_EQ(vs_pulse_colour(0), 0xFFFFFFFFu);
  EXPECT_EQ(vs_pulse_colour(60), 0xFFFFFFFFu);
}

}  // namespace

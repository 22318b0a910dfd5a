// The town map over a small layout: the opening spot, the marker's slide,
// mirror flag, bob and growth, the spin toy's payments, the grabbed marker
// and the exit codes with the remembered dealer.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "src/story/town_map.h"
#include "tests/story/town/town_hub_fixture.h"

namespace {

using namespace town_hub_test;

// Spot s: highlights 100 + s and 110 + s, pop-up 120 + s, all 10 x 10.
constexpr float spot_x(int s) { return 40.0f + 70.0f * s; }
constexpr float spot_y(int s) { return 300.0f + 5.0f * s; }

struct MapTest : TownFixture {
  void SetUp() override {
    TownFixture::SetUp();
    std::vector<double> sprites;
    for (int s = 0; s < 8; ++s) {
      const double x = spot_x(s), y = spot_y(s);
      for (double v : {100.0 + s, x, y, 110.0 + s, x + 4, y + 6, 120.0 + s, x, y + 20}) sprites.push_back(v);
    }
    numbers("town_map", "town_map_spot_sprites", sprites);
    numbers("town_map", "town_map_popup_offsets", std::vector<double>(16, 0));
    set_cadence(41, 60);
  }
  TownMapScreen& map() { return fe.screen.record<TownMapScreen>(); }
  void open(int32_t from) {
    enter(41, from);
    ASSERT_TRUE(run_to_phase(2));
  }
  // Updates until the slide has ended and the cursor may move again.
  void settle() { updates(8 * (60 / ui.cadence) + 1); }
  void stick(float angle) {
    ui.pad.right_x = static_cast<int16_t>(std::lround(20000 * std::cos(angle)));
    ui.pad.right_y = static_cast<int16_t>(std::lround(20000 * std::sin(angle)));
  }
  // Whole turns of the right stick, twelve samples a turn; dir -1 turns back.
  void turn_stick(double turns, int dir = 1) {
    const int samples = static_cast<int>(std::lround(turns * 12));
    for (int k = 0; k <= samples; ++k) {
      stick(static_cast<float>(dir * k * std::numbers::pi / 6));
      update();
    }
    ui.pad.right_x = ui.pad.right_y = 0;
    update();
  }
};

TEST_F(MapTest, OpensOnTheSpotOfThePlaceItCameFrom) {
  struct Case {
    int32_t from, dealer, spot;
  } cases[] = {{8, 0, 1},   {50, 0, 1},  {152, 0, 1}, {15, 0, 2}, {140, 0, 2}, {27, 0, 3}, {143, 0, 3}, {20, 0, 4},
               {132, 0, 4}, {153, 0, 4}, {34, 0, 7},  {34, 1, 6}, {34, 2, 5},  {34, 9, 5}, {13, 0, 0},  {3, 1, 0}};
  for (const Case& c : cases) EXPECT_EQ(town_map_first_spot(c.from, c.dealer), c.spot) << c.from;
  fe.dealer = 1;
  open(34);
  EXPECT_EQ(map().spot, 6);
  EXPECT_EQ(map().from_spot, 6);
  EXPECT_EQ(plays_of(0, 24), 0);
}

TEST_F(MapTest, RightMovesDownTheRingWithTheMirrorFlag) {
  struct Case {
    uint16_t key;
    int32_t spot;
    bool backward, mirrored;  // the marker's 0x400 while leaving
  } cases[] = {
      {kRight, 7, true, true},   // the wrap 0 -> 7
      {kRight, 6, true, true},   // 7 -> 6
      {kLeft, 7, false, false},  // 6 -> 7
      {kLeft, 0, false, false},  // 7 -> 0 wraps the other way: a change of -7 is not a step back
  };
  open(41);
  for (const Case& c : cases) {
    settle();
    press(c.key);
    update();
    EXPECT_EQ(map().spot, c.spot);
    EXPECT_EQ(map().move_backward, c.backward) << c.spot;
    EXPECT_EQ((only(kTownMapMarker).flags & 0x400) != 0, c.mirrored) << c.spot;
  }
  EXPECT_EQ(plays_of(0, 24), 4);
  EXPECT_EQ(plays_of(0, 4), 4);
}

TEST_F(MapTest, SpotsWithTheFlagMirrorWhenLeftForward) {
  open(27);  // spot 3, flag 1
  settle();
  press(kLeft);
  update();
  EXPECT_EQ(map().spot, 4);
  EXPECT_FALSE(map().move_backward);
  EXPECT_NE(only(kTownMapMarker).flags & 0x400, 0u);
}

TEST_F(MapTest, PressesWhileTheMarkerSlidesAreLost) {
  for (int32_t cadence : {60, 30}) {
    set_cadence(41, cadence);
    open(41);
    settle();
    press(kRight);
    update();
    ASSERT_EQ(map().spot, 7);
    const int m = 8 * (60 / cadence);
    for (int i = 0; i < m; ++i) {
      press(kRight);
      update();
      EXPECT_EQ(map().spot, 7) << "update " << i << " at cadence " << cadence;
    }
    press(kRight);
    update();
    EXPECT_EQ(map().spot, 6) << cadence;
  }
}

TEST_F(MapTest, MarkerSlidesInWholePixelsAndBobsAtRest) {
  open(41);
  settle();
  press(kRight);  // spot 0 (300, 103) to spot 7 (434, 64)
  update();
  // t = move_step / 8; centre = 5 + (1 - t) a + t b, cut; no bob while moving.
  const float xs[] = {305, 321, 338, 355, 372, 388, 405, 422, 439};
  const float ys[] = {108, 103, 98, 93, 88, 83, 78, 73, 69};
  for (int step = 1; step < 8; ++step) {
    update();
    ASSERT_EQ(map().move_step, step);
    const SpriteQuad q = only(kTownMapMarker);
    EXPECT_EQ(centre_x(q), xs[step]) << step;
    EXPECT_EQ(centre_y(q), ys[step]) << step;
  }
  // At rest the bob runs from the count the map became live.
  for (int i = 0; i < 40; ++i) {
    update();
    ASSERT_EQ(map().bob_origin, map().bob_resume);
    const double n = map().count - 1 - map().bob_origin;  // the count the marker was drawn at
    const double bx = std::trunc(439 + 4 * std::sin(2 * std::numbers::pi * n / 100));
    const double by = std::trunc(69 + 4 * std::sin(2 * std::numbers::pi * n / 64));
    const SpriteQuad q = only(kTownMapMarker);
    EXPECT_EQ(centre_x(q), bx) << n;
    EXPECT_EQ(centre_y(q), by) << n;
  }
}

TEST_F(MapTest, MarkerHiddenInTheFadeGrowsInAndShrinksAfterAccept) {
  enter(41, 8);  // spot 1
  update();      // set-up
  for (int i = 0; i < 31; ++i) {
    update();
    EXPECT_EQ(only(kTownMapMarker).size[0], 0.0f) << i;
  }
  ASSERT_EQ(fe.screen.phase, 2);
  for (int k = 0; k < 8; ++k) {
    update();
    EXPECT_FLOAT_EQ(only(kTownMapMarker).size[0], 10.0f * static_cast<float>(k) / 8) << k;
  }
  update();
  EXPECT_FLOAT_EQ(only(kTownMapMarker).size[0], 10.0f);
  press(kA);
  update();
  ASSERT_EQ(fe.screen.phase, 3);
  EXPECT_EQ(plays_of(0, 5), 1);
  for (int k = 1; k <= 10; ++k) {  // drawn before the count moves on
    update();
    const float g = std::max(0.0f, 1 - static_cast<float>(k - 1) / 8);
    EXPECT_FLOAT_EQ(only(kTownMapMarker).size[0], 10.0f * g) << k;
  }
  // Shrunk onto the spot's highlight, whose centre is (x + 5, y + 5).
  const SpriteQuad q = only(kTownMapMarker);
  EXPECT_EQ(q.position[0], spot_x(1) + 5);
  EXPECT_EQ(q.position[1], spot_y(1) + 5);
}

TEST_F(MapTest, SpinToyPaysTenATurnAtMostAHundredADay) {
  world->story.money = 500;
  open(41);
  turn_stick(20);
  EXPECT_EQ(world->story.map_spin_money, 100);
  EXPECT_EQ(world->story.money, 600);
  EXPECT_EQ(plays_of(1, 19), 10);
}

TEST_F(MapTest, TurnsBackAndForthPayNothing) {
  world->story.money = 500;
  open(41);
  for (int i = 0; i < 6; ++i) {
    for (int k = 0; k <= 9; ++k) {
      stick(static_cast<float>(k * std::numbers::pi / 6));
      update();
    }
    for (int k = 9; k >= 0; --k) {
      stick(static_cast<float>(k * std::numbers::pi / 6));
      update();
    }
  }
  EXPECT_EQ(world->story.map_spin_money, 0);
  EXPECT_EQ(world->story.money, 500);
  turn_stick(1.2, -1);  // the other way round pays as well
  EXPECT_EQ(world->story.map_spin_money, 10);
}

TEST_F(MapTest, CappedMoneyStillCountsTheToyWithoutTheSound) {
  world->story.money = 99999999;
  open(41);
  turn_stick(1.2);
  EXPECT_EQ(world->story.map_spin_money, 10);
  EXPECT_EQ(world->story.money, 99999999);
  EXPECT_EQ(plays_of(1, 19), 0);
}

TEST_F(MapTest, GrabbedMarkerSpinsAndBlocksHoverAndAccept) {
  open(41);
  settle();
  // The marker at spot 0 is centred at (305, 108).
  UiPointer& p = ui.pointer;
  p.visible = 1;
  p.x = 305;
  p.y = 108;
  p.pressed = 1;
  p.held = 1;
  update();
  ASSERT_TRUE(map().grabbed);
  const double r = 40;
  for (int k = 0; k <= 11 * 12; ++k) {
    p.x = static_cast<float>(305 + r * std::cos(k * std::numbers::pi / 6));
    p.y = static_cast<float>(108 + r * std::sin(k * std::numbers::pi / 6));
    p.moved = 1;
    update();
  }
  EXPECT_EQ(world->story.map_spin_money, 100);
  // Over spot 4's highlight, with accept pressed: neither hover nor accept.
  p.x = spot_x(4) + 3;
  p.y = spot_y(4) + 3;
  p.moved = 1;
  press(kA);
  update();
  EXPECT_EQ(map().spot, 0);
  EXPECT_EQ(fe.screen.phase, 2);
  // Let go: the grab ends in this update, and the next hover selects the spot.
  p.held = 0;
  p.moved = 1;
  update();
  p.moved = 1;
  update();
  EXPECT_EQ(map().spot, 4);
}

TEST_F(MapTest, ExitCodesAndTheDealerOfEachSpot) {
  struct Case {
    int32_t from, dealer_before, exit, dealer, next;
  } cases[] = {{41, 0, 0, 0, 13}, {8, 0, 1, 0, 8},   {15, 0, 2, 0, 15}, {27, 0, 3, 0, 27},
               {20, 0, 4, 0, 20}, {34, 2, 5, 2, 34}, {34, 1, 5, 1, 34}, {34, 0, 5, 0, 34}};
  for (const Case& c : cases) {
    fe.dealer = c.dealer_before;
    open(c.from);
    fe.dealer = 7;  // whatever it held; the accepted spot writes it
    press(kA);
    update();
    ASSERT_TRUE(run_to_phase(4));
    EXPECT_EQ(fe.exit_code, c.exit) << c.from;
    EXPECT_EQ(fe.dealer, c.exit == 5 ? c.dealer : 7) << c.from;
    int32_t next = -1;
    ASSERT_TRUE(state_next_rule(fe, 41, fe.exit_code, next));
    EXPECT_EQ(next, c.next);
    state_leave(fe, ui);
    EXPECT_EQ(ui.backdrop_colour, 0xFF000000u);
  }
}

}  // namespace

// The club's wheel: the opening item and cue, the turn's angles and length,
// cancel to the way out, held and fresh presses at the ends, pointer picks
// on the wheel and the accept cues with their exit codes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "src/story/town_club_lantern.h"
#include "tests/story/town/town_hub_fixture.h"

namespace {

using namespace town_hub_test;

constexpr float kEighth = std::numbers::pi_v<float> / 4;
// The front item's centre and the wheel's pivot, for 10 x 10 images.
constexpr float kFrontX = 267, kFrontY = 144, kPivotX = 426.5f, kPivotY = 224.5f;

struct ClubTest : TownFixture {
  void SetUp() override {
    TownFixture::SetUp();
    if (HasFatalFailure()) return;
    numbers("club_lantern", "club_lantern_item_sprites", {200, 201, 202, 203, 204, 205});
    numbers("club_lantern", "club_lantern_item_lit_sprites", {210, 211, 212, 213, 214, 215});
    numbers("club_lantern", "club_lantern_headers", {220, 221, 222, 223, 224, 225});
    numbers("club_lantern", "club_lantern_label_pos", {100, 300});
    LayoutTable& t = table("club_lantern", "club_lantern_sprites");
    t.sprite_slots = {SpriteSlot{0, 30, 40, 257, 0xFFFFFFFFu, 1, 0}, SpriteSlot{230, 50, 60, 257, 0xFFFFFFFFu, 1, 0},
                      SpriteSlot{-1, 0, 0, 0, 0, 0, 0}, SpriteSlot{231, 0, 0, 257, 0xFFFFFFFFu, 1, 0}};
    set_cadence(8, 60);
  }
  ClubLanternScreen& club() { return fe.screen.record<ClubLanternScreen>(); }
  void open(int32_t from) {
    enter(8, from);
    ASSERT_TRUE(run_to_phase(2));
  }
  // The angle of the item's wheel image nearest the front.
  float angle_of(int32_t image) {
    float best = 99;
    for (const SpriteQuad& q : drawn(image))
      if (std::fabs(q.angle) < std::fabs(best)) best = q.angle;
    return best;
  }
  void click(float x, float y) {
    ui.pointer.visible = 1;
    ui.pointer.x = x;
    ui.pointer.y = y;
    ui.pointer.pressed = 1;
    update();
  }
};

TEST_F(ClubTest, OpensOnTheItemOfThePlaceItCameFrom) {
  struct Case {
    int32_t from, item, cue25;
  } cases[] = {{19, 1, 0}, {22, 4, 0}, {29, 2, 0}, {32, 3, 0}, {3, 0, 0}, {41, 0, 1}};
  int32_t cue25 = 0;
  for (const Case& c : cases) {
    enter(8, c.from);
    update();
    cue25 += c.cue25;
    EXPECT_EQ(club().item, c.item) << c.from;
    EXPECT_EQ(club().shown_item, c.item) << c.from;
    EXPECT_EQ(plays_of(0, 25), cue25) << c.from;
  }
  // At rest: eight wheel images, the front one lit, the item's header in
  // row 0's place and the fixed rows up to the end row.
  open(32);
  EXPECT_EQ(drawn(203).size() + drawn(200).size() + drawn(201).size() + drawn(202).size() + drawn(204).size() +
                drawn(205).size(),
            8u);
  EXPECT_EQ(angle_of(203), 0.0f);
  EXPECT_EQ(only(213).position[0], 262);
  EXPECT_EQ(only(223).position[0], 30);
  EXPECT_EQ(drawn(230).size(), 1u);
  EXPECT_TRUE(drawn(231).empty());
}

TEST_F(ClubTest, TurnsTakeNineUpdatesTheShortWayBetweenTheEnds) {
  struct Case {
    int32_t from;
    uint16_t key;
    int32_t item;
    float turn;
  } cases[] = {{3, kLeft, 5, kEighth}, {3, kRight, 1, -kEighth}, {29, kLeft, 1, kEighth}};
  for (const Case& c : cases) {
    open(c.from);
    const int32_t front = 200 + club().item;
    press(c.key);
    for (int s = 0; s <= 8; ++s) {
      update();
      ASSERT_TRUE(club().turning) << s;
      EXPECT_EQ(club().item, c.item);
      EXPECT_FLOAT_EQ(angle_of(front), c.turn * static_cast<float>(s) / 8) << c.from << " step " << s;
      EXPECT_TRUE(drawn(210 + c.item).empty());
      press(c.key);  // lost while the wheel turns
    }
    update();
    EXPECT_FALSE(club().turning);
    EXPECT_EQ(club().shown_item, c.item);
    EXPECT_EQ(angle_of(200 + c.item), 0.0f);
  }
  EXPECT_FLOAT_EQ(town_club_turn(2, 5), -3 * kEighth);
  EXPECT_EQ(plays_of(0, 23), 3);
}

TEST_F(ClubTest, CancelBringsTheCursorToTheWayOut) {
  open(29);  // item 2
  press(kBack);
  update();
  EXPECT_EQ(club().item, 5);
  EXPECT_EQ(club().shown_item, 2);
  EXPECT_EQ(plays_of(0, 23), 1);
  update();  // the turn starts, with its cue
  EXPECT_TRUE(club().turning);
  EXPECT_EQ(plays_of(0, 23), 2);
  for (int i = 0; i < 9; ++i) update();
  EXPECT_FALSE(club().turning);
  EXPECT_EQ(club().shown_item, 5);
  press(kBack);
  update();
  update();
  EXPECT_EQ(club().item, 5);
  EXPECT_FALSE(club().turning);
  EXPECT_EQ(plays_of(0, 23), 2);
  EXPECT_EQ(fe.screen.phase, 2);
}

TEST_F(ClubTest, HeldRightStopsAtTheLastItemAndAFreshPressWraps) {
  open(3);
  for (int i = 0; i < 80; ++i) {
    ui.pad.repeat = kRight;
    ui.pad.buttons = kRight;
    update();
  }
  EXPECT_EQ(club().item, 5);
  EXPECT_FALSE(club().turning);
  press(kRight);
  update();
  EXPECT_EQ(club().item, 0);
}

TEST_F(ClubTest, PointerOnTheFrontItemAcceptsOnASideItemTurns) {
  open(3);
  // The front item turned one eighth about the pivot: the next item.
  const float dx = kFrontX - kPivotX, dy = kFrontY - kPivotY;
  const float c = std::cos(kEighth), s = std::sin(kEighth);
  click(kPivotX + c * dx - s * dy, kPivotY + s * dx + c * dy);
  EXPECT_EQ(fe.screen.phase, 2);
  EXPECT_TRUE(club().item == 1 || club().item == 5) << club().item;
  for (int i = 0; i < 10; ++i) update();
  click(kFrontX, kFrontY);
  EXPECT_EQ(fe.screen.phase, 3);
  EXPECT_EQ(plays_of(0, club().item == 5 ? 26 : 5), 1);
}

TEST_F(ClubTest, AcceptCuesAndExitCodes) {
  const int32_t places[] = {3, 19, 29, 32, 22, 41};
  for (int32_t item = 0; item < 6; ++item) {
    open(3);
    club().item = club().shown_item = item;
    const int32_t cue26 = plays_of(0, 26), cue5 = plays_of(0, 5);
    press(kA);
    update();
    EXPECT_EQ(plays_of(0, 26) - cue26, item == 5 ? 1 : 0);
    EXPECT_EQ(plays_of(0, 5) - cue5, item == 5 ? 0 : 1);
    ASSERT_TRUE(run_to_phase(4));
    EXPECT_EQ(fe.exit_code, item);
    int32_t next = -1;
    ASSERT_TRUE(state_next_rule(fe, 8, item, next));
    EXPECT_EQ(next, places[item]);
  }
}

}  // namespace

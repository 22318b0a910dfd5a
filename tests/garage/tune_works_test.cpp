// The chip carousel and the tuning shop driven with a scripted pad and
// pointer: the tune-divisor rule, the slider, the carousel's steps and leave
// choice, part and chip tuning against the money model of
// shop_money_model.py, and the options a lowered body can no longer carry.
#include "src/garage/tune_works.h"

#include <gtest/gtest.h>

#include "src/frontend/frontend.h"
#include "src/garage/chip_carousel.h"
#include "src/garage/garage.h"
#include "src/world/pad.h"
#include "src/world/world.h"
#include "tests/garage/garage_screen_fixture.h"

namespace {

using garage_test::next_of;

// The size of the price is rounded to the nearest whole number with halves going up, and the sign
// is put back: 10 / 4 is 2.5 and gives 3, -3 / 2 gives -2. A price other than 0 never falls to 0,
// so 1 / 4 gives 1. A divisor below 1 makes everything free. The last case would overflow 32 bits
// if half the divisor were added there.
TEST(PriceDivisor, RoundsHalfUpNeverToZeroAndKeepsTheSign) {
  // {raw, divisor, price}: shop_money_model.py divide.
  const int32_t cases[][3] = {{3, 2, 2},
                              {1, 4, 1},
                              {-3, 2, -2},
                              {-1, 4, -1},
                              {10, 4, 3},
                              {5, 4, 1},
                              {200, 3, 67},
                              {7, 1, 7},
                              {-7, 1, -7},
                              {5, 0, 0},
                              {5, -3, 0},
                              {0, 3, 0},
                              {2147483647, 2, 1073741824}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c[0] << " / " << c[1]);
    EXPECT_EQ(garage_divide_price(c[0], c[1]), c[2]);
  }
}

// One pixel is one level, with level 0 at x 207 and the ends at 108 and 306. Positions are rounded
// to the nearest level, not cut: 207.6 gives 1 and 206.4 gives -1.
TEST(TuneSlider, PointerXMapsOntoTheLevelsAndClampsPastTheEnds) {
  const float xs[] = {108, 207, 306, 50, 400, 207.6f, 206.4f};
  const int32_t levels[] = {-99, 0, 99, -99, 99, 1, -1};
  for (size_t i = 0; i < std::size(xs); ++i) EXPECT_EQ(garage_tune_slider_level(xs[i]), levels[i]) << xs[i];
}

// The kinds repeat every three, below zero too: 4 shares the icon of 1, and -1 that of 2. A plain
// remainder would be negative for -1.
TEST(ChipCard, LockIconsStayInRangeForAnyTableValue) {
  const int32_t cases[][2] = {{0, 3663}, {1, 3661}, {2, 3665}, {4, 3661}, {-1, 3665}, {-2, 3661}, {-3, 3663}};
  for (const auto& c : cases) EXPECT_EQ(garage_chip_lock_icon(c[0]), c[1]) << c[0];
}

// ---- the chip carousel ----

struct Carousel : garage_test::GarageFixture {
  ChipCarousel c;
  // The pointer tests aim at 440, 320, inside this rectangle, and at 300, 200, outside it.
  const UiRect leave{420, 310, 460, 340, -1};
  PartsCatalog cat;
  // Lets the cards appear: the draw lowers one fade counter a call.
  void settle(int32_t count) {
    // Blank entries are enough, as only their number matters here. Input runs before each draw, as
    // on a real page, and the list is cleared so that sprites do not pile up over the 60 rounds.
    std::vector<ChipCarouselEntry> entries(static_cast<size_t>(count));
    for (int i = 0; i < 60; ++i) {
      ui.clear_draw_list();
      garage_chip_carousel_input(ui, c, count, false, leave);
      garage_chip_carousel_draw(ui, cat, kTuneWorksCarouselLook, c, entries, true, false);
    }
  }
  // Gives one call its input and then drops the press, the pointer's moved flag and the wheel, so
  // nothing counts twice. The pointer's place and visibility stay. The result is -1 or 1 for a
  // step to the previous or next chip, 2 for a switch between the cards and the leave button, and
  // 0 for neither.
  int input(int32_t count, bool wrap) {
    const int r = garage_chip_carousel_input(ui, c, count, wrap, leave);
    ui.pad = PadState{};
    ui.pointer.pressed = ui.pointer.moved = 0;
    ui.pointer.wheel = 0;
    return r;
  }
};

TEST_F(Carousel, InputWaitsForTheCardsAndRefusesStepsPastTheEndsWithoutWrap) {
  garage_chip_carousel_reset(c);
  press(kPadRight);
  EXPECT_EQ(input(3, false), 0);  // the cards have not appeared
  EXPECT_EQ(c.centre, 0);
  settle(1);
  // Draws once more into an empty list, so the sprite counts below belong to a single frame.
  ui.clear_draw_list();
  std::vector<ChipCarouselEntry> one(1);
  garage_chip_carousel_draw(ui, cat, kTuneWorksCarouselLook, c, one, true, false);
  EXPECT_TRUE(drawn(2709).empty());  // one entry, no wrap: no arrows
  EXPECT_TRUE(drawn(2725).empty());
  EXPECT_EQ(drawn(2714).size(), 1u);  // the centre mark
  press(kPadRight);
  EXPECT_EQ(input(1, false), 0);
  ui.pointer.wheel = -1;
  EXPECT_EQ(input(1, false), 0);
  EXPECT_EQ(c.centre, 0);
  // A strip at rest has its turn frame at 8, and a step sets it to 0, so neither the press nor the
  // wheel began a turn.
  EXPECT_EQ(c.turn_frame, 8);
}

TEST_F(Carousel, WrappingLeftFromTheFirstGoesToTheLastAndTheStripSlidesRight) {
  settle(4);
  press(kPadLeft);
  EXPECT_EQ(input(4, true), -1);
  EXPECT_EQ(c.centre, 3);
  EXPECT_EQ(c.direction, 1);
  EXPECT_EQ(c.turn_frame, 0);
  // The centre changes at once but the drawn cards follow only when the turn ends, eight calls
  // later. Until then the two fields differ on purpose.
  EXPECT_EQ(c.turn_target, 0);  // cards still placed from the old centre
  EXPECT_GT(garage_chip_card_x(c, kTuneWorksCarouselLook, 0, 0), 321.0f - 0.001f);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(input(4, true), 0);
  EXPECT_EQ(c.turn_target, 3);
  // A wheel step down moves to the next chip (the strip moves left).
  ui.pointer.wheel = -1;
  // From the last chip, 3, the step wraps on to 0.
  EXPECT_EQ(input(4, true), 1);
  EXPECT_EQ(c.centre, 0);
  EXPECT_EQ(c.direction, -1);
}

TEST_F(Carousel, ThePointerSwitchesToTheLeaveButtonAndBackWithoutStepping) {
  settle(3);
  ui.pointer.visible = 1;
  // The choice follows a pointer that has moved, and input clears that flag after each call, so
  // every move has to set it again.
  ui.pointer.x = 440, ui.pointer.y = 320, ui.pointer.moved = 1;
  EXPECT_EQ(input(3, false), 2);
  EXPECT_EQ(c.on_leave, 1);
  EXPECT_EQ(c.centre, 0);
  EXPECT_EQ(plays(3), 1);
  // The leave choice: the page counter's dashes, no centre mark, no tune.
  ui.clear_draw_list();
  std::vector<ChipCarouselEntry> entries(3);
  garage_chip_carousel_draw(ui, cat, kTuneWorksCarouselLook, c, entries, true, false);
  EXPECT_EQ(drawn(3748).size(), 2u);
  EXPECT_TRUE(drawn(2714).empty());
  EXPECT_TRUE(drawn(2710).empty());
  EXPECT_EQ(drawn(2706).size(), 1u);  // the lit leave button
  ui.pointer.x = 300, ui.pointer.y = 200, ui.pointer.moved = 1;
  EXPECT_EQ(input(3, false), 2);
  EXPECT_EQ(c.on_leave, 0);
  // Pad down also chooses the leave button.
  press(kPadDown);
  EXPECT_EQ(input(3, false), 2);
  EXPECT_EQ(c.on_leave, 1);
}

// ---- the tuning shop ----

struct TuneWorks : garage_test::GarageFixture {
  void SetUp() override {
    GarageFixture::SetUp();
    PartsCatalog& c = fe.parts;
    c.bodies.resize(2);
    for (PartsCatalog::BodyRow& b : c.bodies) {
      b.price.base = 1000;  // 1000 + 990 |t| / 99: 10 a level
      b.price.at_max = 990;
      b.sockets.base = 3;  // 3 at 0, 1 at -99
      b.sockets.at_max = 2;
    }
    // An option's socket need is checked against what its body carries at its level. The test of
    // the lowered body replaces this value with its own.
    c.options.resize(1);
    c.options[0].sockets = 2;
    c.chips.resize(1);
    c.chips[0].price.base = 50;  // 50 + 2 t above 0
    c.chips[0].price.at_max = 198;
    world->story.money = 20000;
    // A divisor of 3 seldom divides evenly, so the expected sums also check the rounding.
    world->story.tune_divisor = 3;
  }
  TuneWorksScreen& tune() { return fe.screen.record<TuneWorksScreen>(); }
  // Fills the item only. A test that puts a part in a garage must also set that garage's own slot,
  // or the link holds on one side alone.
  void item(int32_t slot, int16_t kind, int16_t part, int8_t tune, int8_t garage) {
    InventoryItem& it = world->garages.items[slot];
    it.kind = kind, it.part = part, it.tune = tune, it.garage = garage;
  }
  // The assertion ends this helper, not the test, so a test goes on after a failure here.
  void open(int32_t from) {
    enter_as(27, from);
    steps(40, garage_tune_works_update);
    ASSERT_EQ(fe.screen.phase, 2);
  }
  void tap(uint16_t b) {
    press(b);
    step(garage_tune_works_update);
  }
  // From the ring: accept item `ring` (0 parts, 1 chips) and wait for the page.
  void enter_mode(int32_t ring) {
    // Each press is followed by idle updates so that the ring has turned before the next one.
    for (int32_t i = 0; i < ring; ++i) {
      tap(kPadRight);
      steps(10, garage_tune_works_update);
    }
    tap(kPadA);
    steps(80, garage_tune_works_update);
  }
};

TEST_F(TuneWorks, ArrivingFromTheTownMapPlaysCue25AndElsewhereIsSilent) {
  open(41);
  EXPECT_EQ(plays(25), 1);
  open(36);
  // The count runs on over both visits, so 1 here means the second one added nothing.
  EXPECT_EQ(plays(25), 1);
}

TEST_F(TuneWorks, TuningABodyFrom0To20ChargesTheDividedPriceAndLeavesToTheMap) {
  item(0, 0, 0, 0, -1);
  open(41);
  enter_mode(0);
  ASSERT_EQ(fe.screen.phase, 6);  // tab 0, bodies
  tap(kPadA);
  steps(2, garage_tune_works_update);
  ASSERT_EQ(fe.screen.phase, 9);
  tap(kPadA);
  ASSERT_EQ(fe.screen.phase, 10);
  // Twenty levels at 10 each make the raw 200 that is charged below.
  for (int i = 0; i < 20; ++i) tap(kPadRight);
  EXPECT_EQ(tune().new_level, 20);
  tap(kPadA);
  ASSERT_EQ(fe.screen.phase, 11);
  EXPECT_EQ(tune().cost, 67);  // raw 200 at divisor 3
  // The question opens on no, so an accept without a left press would buy nothing.
  EXPECT_EQ(tune().choice, 1);
  tap(kPadLeft);
  tap(kPadA);
  EXPECT_EQ(fe.screen.phase, 8);
  EXPECT_EQ(tune().open_box, 2);
  EXPECT_EQ(plays(27), 1);
  EXPECT_EQ(world->story.money, 19933);
  EXPECT_EQ(world->garages.items[0].tune, 20);
  // Back out: notice, list, tabs, the exit tab, the ring, the leave item.
  tap(kPadA);
  steps(2, garage_tune_works_update);
  // The first cancel goes from the list to the tabs, the second moves to the exit tab, which still
  // has to be accepted.
  tap(kPadB);
  tap(kPadB);
  ASSERT_EQ(tune().tab, 4);
  tap(kPadA);
  steps(80, garage_tune_works_update);
  ASSERT_EQ(fe.screen.phase, 2);
  tap(kPadB);
  steps(12, garage_tune_works_update);
  tap(kPadA);
  steps(40, garage_tune_works_update);
  // The exit code is looked up in the states table, which leads from here back to the town map.
  EXPECT_EQ(fe.exit_code, 0);
  EXPECT_EQ(next_of(fe, 27, 0), 41);
}

TEST_F(TuneWorks, MoneyBelowThePriceOpensTheRefusalAndACheaperLevelAcrossZeroPaysOut) {
  item(0, 0, 0, 0, -1);
  struct Case {
    int8_t from;
    int32_t money, to_x;  // the slider's pointer x
    // A level of 0 means that the item keeps the level it had.
    int32_t box, after, level;
  };
  // 0 -> 10 costs raw 100, 33 at divisor 3. 10 -> -20 crosses zero:
  // 1100 + 800 - 2 x 1000 = -100, so 33 is paid out.
  for (const Case& c : {Case{0, 32, 217, 0, 32, 0}, Case{0, 33, 217, 2, 0, 10}, Case{10, 50, 187, 2, 83, -20}}) {
    SCOPED_TRACE(c.money);
    world->garages.items[0].tune = c.from;
    world->story.money = c.money;
    open(13);
    enter_mode(0);
    tap(kPadA);
    steps(2, garage_tune_works_update);
    tap(kPadA);
    ASSERT_EQ(fe.screen.phase, 10);
    EXPECT_EQ(tune().old_level, c.from);
    ui.pointer.visible = 1;
    // One press on the slider sets the level directly, where the pad would need a press for each
    // level.
    ui.pointer.x = static_cast<float>(c.to_x), ui.pointer.y = 300, ui.pointer.pressed = 1;
    step(garage_tune_works_update);
    EXPECT_EQ(tune().new_level, garage_tune_slider_level(static_cast<float>(c.to_x)));
    tap(kPadA);
    // The refusal opens straight from the editor, so only an accepted price has a question to
    // answer.
    if (c.box == 2) {
      ASSERT_EQ(fe.screen.phase, 11);
      tap(kPadLeft);
      tap(kPadA);
    }
    EXPECT_EQ(tune().open_box, c.box);
    EXPECT_EQ(world->story.money, c.after);
    EXPECT_EQ(world->garages.items[0].tune, c.level == 0 ? c.from : c.level);
  }
}

TEST_F(TuneWorks, ABodyTunedBelowItsGaragesOptionsLosesThemAllAndABodyInNoGarageNever) {
  for (const int8_t garage : {int8_t{0}, int8_t{-1}}) {
    SCOPED_TRACE(static_cast<int>(garage));
    *world = World{};
    world->story.money = 20000;
    // A divisor below 1 brings every price to 0, so the money must still be 20000 at the end.
    world->story.tune_divisor = 0;  // free
    item(0, 0, 0, 0, garage);
    item(1, 5, 0, 0, garage);
    item(2, 5, 0, 0, garage);
    fe.parts.options[0].sockets = 1;
    Garage& g = world->garages.garages[0];
    if (garage == 0) {
      g.body = 0;
      // The two options sit in slots 0 and 4 with empty ones between them, so the sum has to cover
      // the whole row and not stop at the first gap.
      g.option[0] = 1;  // 2 sockets used: the body carries 3 at level 0, 1 at -99
      g.option[4] = 2;
    }
    open(41);
    enter_mode(0);
    tap(kPadA);
    steps(2, garage_tune_works_update);
    tap(kPadA);
    ui.pointer.visible = 1;
    // x 100 lies left of the slider's end at 108 and is held at -99.
    ui.pointer.x = 100, ui.pointer.y = 300, ui.pointer.pressed = 1;  // -99: 1 socket
    step(garage_tune_works_update);
    ASSERT_EQ(tune().new_level, -99);
    tap(kPadA);
    tap(kPadLeft);
    tap(kPadA);
    EXPECT_EQ(world->story.money, 20000);
    EXPECT_EQ(world->garages.items[0].tune, -99);
    if (garage == 0) {
      EXPECT_EQ(tune().open_box, 3);
      // The one socket left could carry one of the two options, but the rule takes them all out.
      // Both sides of the link are cleared: the garage's slots here and the items' garage numbers
      // below.
      for (int16_t slot : g.option) EXPECT_EQ(slot, -1);
      EXPECT_EQ(world->garages.items[1].garage, -1);
      EXPECT_EQ(world->garages.items[2].garage, -1);
    } else {
      EXPECT_EQ(tune().open_box, 2);
    }
  }
}

TEST_F(TuneWorks, AKindWithoutPartsOpensItsNoticeAndBackToTheTabs) {
  open(41);
  enter_mode(0);
  tap(kPadRight);  // tab 1: arm weapons, none owned
  tap(kPadA);
  EXPECT_EQ(fe.screen.phase, 8);
  EXPECT_EQ(tune().open_box, 4);
  tap(kPadA);
  EXPECT_EQ(fe.screen.phase, 6);
}

TEST_F(TuneWorks, ChipLevelsOnlyRiseAndAChipAt99AsksFirst) {
  item(0, 4, 0, 30, -1);
  open(41);
  enter_mode(1);
  ASSERT_EQ(fe.screen.phase, 12);
  // The carousel takes no input until its cards have appeared, so an earlier accept would be lost.
  steps(60, garage_tune_works_update);  // the cards appear
  tap(kPadA);
  ASSERT_EQ(fe.screen.phase, 13);
  EXPECT_EQ(tune().chip_old_level, 30);
  tap(kPadLeft);
  EXPECT_EQ(tune().chip_new_level, 30);  // never below its own level
  for (int i = 0; i < 5; ++i) tap(kPadRight);
  EXPECT_EQ(tune().chip_new_level, 35);
  tap(kPadA);
  ASSERT_EQ(fe.screen.phase, 14);
  EXPECT_EQ(tune().open_box, 6);
  // By the chip's price line, level 35 is worth 120 and level 30 is worth 110. The difference of
  // 10 divided by 3 is rounded to 3.
  EXPECT_EQ(tune().cost, 3);  // 120 - 110 at divisor 3
  tap(kPadLeft);
  tap(kPadA);
  EXPECT_EQ(tune().open_box, 7);
  EXPECT_EQ(world->garages.items[0].tune, 35);
  EXPECT_EQ(world->story.money, 19997);
  tap(kPadA);  // the notice closes: the carousel starts again
  EXPECT_EQ(fe.screen.phase, 12);

  world->garages.items[0].tune = 99;
  // The open page keeps its own list with a level for each entry, so the inventory and the list
  // are changed together. List 4 is the chips' list, by their item kind.
  tune().lists[4].entries[0].tune = 99;
  steps(60, garage_tune_works_update);
  tap(kPadA);
  EXPECT_EQ(fe.screen.phase, 14);
  EXPECT_EQ(tune().open_box, 9);
  // This question opens on its first choice, unlike the price question, so a plain accept goes on
  // to the editor.
  EXPECT_EQ(tune().choice, 0);
  tap(kPadA);
  EXPECT_EQ(fe.screen.phase, 13);
  tap(kPadRight);
  EXPECT_EQ(tune().chip_new_level, 99);  // an editor of 99..99
}

TEST_F(TuneWorks, NoChipsOwnedShowsItsNoticeAndClosesTheChipPage) {
  open(41);
  enter_mode(1);
  ASSERT_EQ(fe.screen.phase, 15);
  EXPECT_EQ(tune().open_box, 8);
  tap(kPadA);
  steps(80, garage_tune_works_update);
  // Closing the notice leads back to the ring, not to an empty carousel.
  EXPECT_EQ(fe.screen.phase, 2);
  EXPECT_EQ(tune().mode, 0);
}

}  // namespace

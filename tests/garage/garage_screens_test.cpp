// The garage-side screens driven with a scripted pad and pointer: starting
// cursors, exits and next states, the machine details' figures, the
// hangar's carousel and purchase, and the parts stock's lists.
#include "src/garage/garage_screens.h"

#include <gtest/gtest.h>

#include "src/frontend/frontend.h"
#include "src/world/pad.h"
#include "src/world/world.h"
#include "tests/garage/garage_screen_fixture.h"

namespace {

using ScreenFixture = garage_test::GarageFixture;
using garage_test::next_of;

// ---- garage menu ----

struct GarageMenu : ScreenFixture {
  // Enters state 13 from `from` and runs the opening.
  void open(int32_t from) {
    // The starting item depends on the state being left, so enter_as runs before the enter
    // function. Forty updates outlast the opening; phase 2 is the one that takes input.
    enter_as(13, from);
    garage_menu_enter(fe, ui);
    steps(40, garage_menu_screen);
    ASSERT_EQ(fe.screen.phase, 2);
  }
  GarageMenuScreen& menu() { return fe.screen.record<GarageMenuScreen>(); }
};

TEST_F(GarageMenu, StartsOnTheItemOfTheStateItCameFrom) {
  // Pairs of the state left and the item expected. Coming back from 14 or 38 lands on the item
  // that leads there, 0 or 2, but 41, which item 7 leads to, starts on item 0.
  const int32_t cases[][2] = {{14, 0}, {33, 1}, {38, 2}, {29, 3}, {32, 4}, {24, 0}, {39, 6}, {41, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    open(c[0]);
    EXPECT_EQ(menu().cursor, c[1]);
    EXPECT_EQ(menu().shown, c[1]);
  }
}

TEST_F(GarageMenu, CancelTurnsTheRingToTheTownMapAndAcceptLeavesThere) {
  open(29);  // item 3
  const int32_t turns = plays(23);
  press(kPadB);
  step(garage_menu_screen);
  EXPECT_EQ(menu().cursor, 7);
  step(garage_menu_screen);  // the turn starts
  EXPECT_EQ(plays(23), turns + 2);
  EXPECT_TRUE(menu().turning);
  press(kPadRight);  // ignored while the ring turns
  step(garage_menu_screen);
  EXPECT_EQ(menu().cursor, 7);
  steps(10, garage_menu_screen);
  EXPECT_FALSE(menu().turning);
  EXPECT_EQ(menu().shown, 7);
  press(kPadB);  // already on item 7: nothing
  step(garage_menu_screen);
  // The count is the same as when the turn started: neither Right during the turn nor B on item 7
  // has played cue 23 again.
  EXPECT_EQ(plays(23), turns + 2);
  press(kPadA);
  step(garage_menu_screen);
  EXPECT_EQ(fe.screen.phase, 3);
  steps(40, garage_menu_screen);
  // The exit code is the index of the item: 7 leads to state 41, and 2, the parts stock, to 38.
  EXPECT_EQ(fe.exit_code, 7);
  EXPECT_EQ(next_of(fe, 13, fe.exit_code), 41);
  EXPECT_EQ(next_of(fe, 13, 2), 38);
}

// ---- machine details ----

PartsCatalog spec_catalogue() {
  // With the body and the arm weapon, legs row 0 carries twice the machine's 1300, row 1 half of
  // it, and row 2 has neither weight nor capacity. Row 1 is copied from row 0 before its capacity
  // is set, so the two differ in nothing else.
  PartsCatalog c;
  c.bodies.resize(1);
  c.bodies[0].weight.base = 600;
  c.bodies[0].body_class = 2;
  c.legs.resize(3);
  c.legs[0].weight.base = 600;
  c.legs[0].capacity.base = 2600;
  c.legs[0].speed.base = 150;
  c.legs[0].jump.base = 40;
  c.legs[1] = c.legs[0];
  c.legs[1].capacity.base = 650;
  c.legs[2].speed.base = 150;  // weightless legs
  c.legs[2].jump.base = 40;
  c.arm_weapons.resize(1);
  c.arm_weapons[0].weight.base = 100;
  return c;
}

TEST(SpecFiguresTest, SpeedAndJumpFollowWeightCapacityAndTheLegs) {
  const PartsCatalog cat = spec_catalogue();
  struct Case {
    const char* name;
    int32_t body, leg, arm;
    double half_speed, speed, jump, weight, capacity;
  };
  // Weight and capacity are expected divided by 100: 600 + 600 + 100 = 1300 gives 13.0, and 700
  // without legs gives 7.0. In the first case 150 and 40 are both scaled by the square root of
  // 1200 / 1300, about 0.96077, which gives 144.1153 and 38.4308. In the second, 150 / 1024 is
  // about 0.15, far below the limit, so 20 is expected.
  const Case cases[] = {
      // W 1300, C 2600, B0 = R = 1200, speed 150, jump 40.
      {"carried", 0, 0, 0, 72.0577, 144.1153, 38.4308, 13.0, 26.0},
      // Twice as heavy as the legs carry: (1/2)^10, then the lower limits.
      {"overweight", 0, 1, 0, 10, 20, 2.5, 13.0, 6.5},
      {"no legs", 0, -1, 0, 10, 20, 2.5, 7.0, 0},
      // Weight 0: the legs' own speed and jump.
      {"weightless", -1, 2, -1, 75, 150, 40, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildRow b;
    b.body = c.body;
    b.leg = c.leg;
    b.arm_a = c.arm;
    SpecFigures f;
    garage_spec_figures(cat, b, f);
    EXPECT_NEAR(f.values[1], c.half_speed, 1e-3);
    EXPECT_NEAR(f.values[2], c.speed, 1e-3);
    EXPECT_NEAR(f.values[3], c.jump, 1e-3);
    EXPECT_NEAR(f.values[5], c.weight, 1e-6);
    EXPECT_NEAR(f.values[6], c.capacity, 1e-6);
  }
}

struct SpecScreen : ScreenFixture {
  void open(int32_t from) {
    enter_as(36, from);
    garage_spec_vantoor_enter(fe, ui);
    steps(40, garage_spec_vantoor_update);
    ASSERT_EQ(fe.screen.phase, 2);
  }
  MachineSpecScreen& details() { return fe.screen.record<MachineSpecScreen>(); }
};

TEST_F(SpecScreen, CancelReturnsToTheScreenThatOpenedIt) {
  // Rows of the state left, the exit code and the state that code leads to. State 2 has no code of
  // its own: it shares code 2 with 34, so cancel leads to 34 and not back to 2.
  const int32_t cases[][3] = {{14, 0, 14}, {4, 1, 4}, {15, 3, 15}, {43, 4, 43}, {34, 2, 34}, {2, 2, 34}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    open(c[0]);
    press(kPadB);
    steps(40, garage_spec_vantoor_update);
    EXPECT_EQ(fe.exit_code, c[1]);
    EXPECT_EQ(next_of(fe, 36, fe.exit_code), c[2]);
  }
}

TEST_F(SpecScreen, PagesFlipByPadClickInsideTheRectAndWheel) {
  open(14);
  press(kPadRight);
  step(garage_spec_vantoor_update);
  EXPECT_EQ(details().page, 1);
  ui.pointer.visible = 1;
  // This click and the next are at the same height, so x alone decides: 20 misses the rect, while
  // 100 hits it and turns page 1 back to 0.
  ui.pointer.x = 20, ui.pointer.y = 300, ui.pointer.pressed = 1;  // outside
  step(garage_spec_vantoor_update);
  EXPECT_EQ(details().page, 1);
  ui.pointer.x = 100, ui.pointer.pressed = 1;
  step(garage_spec_vantoor_update);
  EXPECT_EQ(details().page, 0);
  ui.pointer.wheel = 1;
  step(garage_spec_vantoor_update);
  ui.pointer.wheel = 0;
  EXPECT_EQ(details().page, 1);
  // A pad step and a wheel step in one update: the pad's alone.
  press(kPadLeft);
  // From page 1 the left press gives 0. Had the wheel counted as well, it would have turned 0 into
  // 1 again, as it did just above.
  ui.pointer.wheel = 1;
  step(garage_spec_vantoor_update);
  ui.pointer.wheel = 0;
  EXPECT_EQ(details().page, 0);
}

TEST_F(SpecScreen, MissingWeaponsShowTheFullWidthTextInRedAndAMissingBodyNoEmblem) {
  fe.parts = spec_catalogue();
  fe.spec_build = BuildRow{};
  fe.spec_build.arm_a = 0;
  open(14);
  press(kPadRight);
  step(garage_spec_vantoor_update);
  ASSERT_EQ(details().page, 1);
  int red = 0;
  for (const SpriteQuad& q : ui.sprites) red += q.colour == 0xFFFF6060u ? 1 : 0;
  EXPECT_GT(red, 0);
  for (int32_t e : {2534, 2535, 2532, 2536, 2537, 2533}) EXPECT_TRUE(drawn(e).empty()) << e;
  // The body is changed without entering again: the screen reads spec_build on its next update and
  // draws 2532, the emblem of class 2.
  fe.spec_build.body = 0;  // class 2
  step(garage_spec_vantoor_update);
  EXPECT_EQ(drawn(2532).size(), 1u);
}

// ---- hangar ----

TEST(HangarCards, TheStripWrapsFiveCardsEachSideOfTheCursor) {
  HangarScreen h;
  h.cursor = 0;
  // A count of 8 is a finished slide, so the cards are at rest, 269 apart with the cursor's card
  // at 149. Card 5 is at 149 + 5 * 269 = 1494; card 6 would be six steps to the right and so goes
  // five to the left, to 149 - 5 * 269 = -1196.
  h.slide_count = 8;
  garage_hangar_place_cards(h, 60);
  const float expected[11] = {149, 418, 687, 956, 1225, 1494, -1196, -927, -658, -389, -120};
  for (int i = 0; i < 11; ++i) EXPECT_FLOAT_EQ(h.card_x[i], expected[i]) << i;
  h.cursor = 3;
  garage_hangar_place_cards(h, 60);
  h.cursor = 4;
  // With the cursor on 3, card 4 was placed at 149 + 269 = 418. It has to come to 149, so the
  // slide starts 418 - 149 = 269 away. This is asked before the cards are placed again, while card
  // 4 still has its old position.
  EXPECT_FLOAT_EQ(garage_hangar_slide_from(h), 269);
  h.slide_from = 269;
  // Counting from 0, eight calls finish the slide and bring card 4 to rest.
  h.slide_count = 0;
  for (int i = 0; i < 8; ++i) garage_hangar_place_cards(h, 60);
  EXPECT_FLOAT_EQ(h.card_x[4], 149);
}

TEST(HangarBuy, OnlyMoneyOfAtLeastTheGaragePriceBuysIt) {
  struct Case {
    int32_t money;
    bool bought;
    int32_t after;
  };
  // The price is 10000, so the exact sum buys and leaves 0, and one less is refused with the money
  // untouched. The negative sum guards the sign: compared as an unsigned number, -5 would be a
  // huge amount.
  for (const Case& c : {Case{10000, true, 0}, Case{9999, false, 9999}, Case{-5, false, -5}}) {
    SCOPED_TRACE(c.money);
    auto w = std::make_unique<World>();
    w->story.money = c.money;
    EXPECT_EQ(garage_hangar_buy(*w, 5), c.bought);
    EXPECT_EQ(w->story.money, c.after);
    EXPECT_EQ((w->garages.unlocked >> 5) & 1u, c.bought ? 1u : 0u);
  }
}

struct Hangar : ScreenFixture {
  // No phase is asserted here, as the hangar opens in phase 3 with its sub menu when entered from
  // 43, but in phase 2 from 13.
  void open(int32_t from) {
    enter_as(14, from);
    garage_hangar_enter(fe, ui);
    steps(40, garage_hangar_update);
  }
  HangarScreen& hangar() { return fe.screen.record<HangarScreen>(); }
  // n must be 0 to 10, or the loop never ends. Ten updates for a press outlast the eight of the
  // slide, so the next press does not fall into it.
  void to_card(int32_t n) {
    while (hangar().cursor != n) {
      press(kPadRight);
      steps(10, garage_hangar_update);
    }
  }
};

TEST_F(Hangar, BuyingGarageFiveTakesTheMoneyOrOpensTheRefusal) {
  struct Case {
    int32_t money;
    int32_t box;
    int32_t after;
    bool bought;
  };
  for (const Case& c : {Case{10000, 3, 0, true}, Case{9999, 4, 9999, false}, Case{-5, 4, -5, false}}) {
    SCOPED_TRACE(c.money);
    *world = World{};
    // The fresh world locks garage 5 again after the first case has bought it, so that accepting
    // its card asks about the purchase in the later cases too.
    world->story.money = c.money;
    open(13);
    ASSERT_EQ(fe.screen.phase, 2);
    to_card(5);
    press(kPadA);
    step(garage_hangar_update);
    ASSERT_EQ(fe.screen.phase, 4);
    EXPECT_EQ(hangar().menu_item, 1);  // No first
    press(kPadLeft);
    step(garage_hangar_update);
    EXPECT_EQ(hangar().menu_item, 0);
    press(kPadA);
    step(garage_hangar_update);
    // Phase 5 shows the result of either kind, so the box number tells them apart: 3 after a
    // purchase, 4 after a refusal.
    EXPECT_EQ(fe.screen.phase, 5);
    EXPECT_EQ(hangar().box, c.box);
    EXPECT_EQ(world->story.money, c.after);
    EXPECT_EQ((world->garages.unlocked >> 5) & 1u, c.bought ? 1u : 0u);
  }
}

TEST_F(Hangar, TheBackCardLeavesByWhereTheHangarWasEnteredFrom) {
  const int32_t cases[][3] = {{13, 0, 13}, {3, 1, 3}, {43, 4, 43}, {24, 0, 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    // This field of fe outlives a visit. State 24 comes after 43 in the list and has no exit of
    // its own, so without the reset it could leave by the code of 43 instead of by 0.
    fe.hangar_came_from = 0;
    open(c[0]);
    if (fe.screen.phase == 3) {  // from 43 the sub menu opens: back to the list
      press(kPadB);
      step(garage_hangar_update);
      press(kPadA);
      step(garage_hangar_update);
    }
    ASSERT_EQ(fe.screen.phase, 2);
    ui.pointer.wheel = 1;  // up from garage 0: the back card
    step(garage_hangar_update);
    ui.pointer.wheel = 0;
    // Cards 0 to 9 are the garages and 10 is the back card, so a step up from 0 wraps round to it.
    EXPECT_EQ(hangar().cursor, 10);
    steps(10, garage_hangar_update);
    press(kPadA);
    steps(40, garage_hangar_update);
    EXPECT_EQ(fe.exit_code, c[1]);
    EXPECT_EQ(next_of(fe, 14, fe.exit_code), c[2]);
  }
}

// ---- parts stock ----

TEST(StockLines, ALineIndexBelowZeroIsNoLine) {
  EXPECT_EQ(garage_stock_line_index(2089272 + 8, 3), 5);
  EXPECT_EQ(garage_stock_line_index(2089272, 0), 0);
  EXPECT_EQ(garage_stock_line_index(0, 5), -1);  // a missing start: (0 - 2089272) / 4 + 5
  EXPECT_EQ(garage_stock_line_index(2089272 - 40, 2), -1);
}

struct Stock : ScreenFixture {
  void SetUp() override {
    ScreenFixture::SetUp();
    fe.parts.bodies.resize(8);
    // Seven bodies in no garage, one more than the six rows the list shows, so that it can scroll.
    // Their part numbers differ, which tells the entries apart.
    for (int i = 0; i < 7; ++i) {
      InventoryItem& it = world->garages.items[i];
      it.kind = 0;
      it.part = static_cast<int16_t>(i);
      it.garage = -1;
    }
  }
  void open() {
    enter_as(38, 13);
    garage_stock_module_enter(fe, ui);
    steps(40, garage_stock_module_update);
    ASSERT_EQ(fe.screen.phase, 2);
  }
  StockModuleScreen& stock() { return fe.screen.record<StockModuleScreen>(); }
};

TEST_F(Stock, TheLowerRowHoldsTheLeaveTabAndItLeavesToTheGarageMenu) {
  open();
  // Four presses go from column 0 to column 4, whose upper cell cannot be chosen, so the cursor
  // arrives on row 1 without a press down.
  for (int i = 0; i < 4; ++i) {
    press(kPadRight);
    step(garage_stock_module_update);
  }
  EXPECT_EQ(stock().column, 4);
  EXPECT_EQ(stock().row, 1);
  press(kPadUp);  // up: the upper cell of column 4 cannot be chosen
  step(garage_stock_module_update);
  EXPECT_EQ(stock().row, 1);
  EXPECT_EQ(stock().kind, kStockLeaveKind);
  press(kPadA);
  steps(40, garage_stock_module_update);
  EXPECT_EQ(fe.exit_code, 0);
  EXPECT_EQ(next_of(fe, 38, fe.exit_code), 13);
}

TEST_F(Stock, SortKeysInvertTheirOwnOrderAndStartTheOtherAtZero) {
  open();
  press(kPadA);  // the body tab
  step(garage_stock_module_update);
  ASSERT_EQ(fe.screen.phase, 3);
  GarageList& list = stock().lists[0];
  ASSERT_EQ(list.entries.size(), 7u);
  EXPECT_EQ(list.sort_key, GarageList::kByName);
  EXPECT_EQ(list.sort_order, 1);
  // Button 0x400 sorts by name, the key already in use, and so flips the order from 1 to 0. Button
  // 0x800 changes to the price at order 0, and a second press flips that to 1.
  const struct {
    uint16_t button;
    int32_t key, order;
  } presses[] = {{0x400, GarageList::kByName, 0}, {0x800, GarageList::kByPrice, 0}, {0x800, GarageList::kByPrice, 1}};
  for (const auto& p : presses) {
    press(p.button);
    step(garage_stock_module_update);
    EXPECT_EQ(list.sort_key, p.key);
    EXPECT_EQ(list.sort_order, p.order);
  }
}

TEST_F(Stock, ScrollArrowsShowOnlyPastSixEntries) {
  for (int entries : {6, 7}) {
    SCOPED_TRACE(entries);
    // Both rounds share one world, so item 6 is freed for the round of six and has to be made a
    // body again for the round of seven.
    world->garages.items[6].kind = static_cast<int16_t>(entries == 7 ? 0 : -1);
    world->garages.items[6].part = static_cast<int16_t>(entries == 7 ? 6 : -1);
    open();
    press(kPadA);
    steps(30, garage_stock_module_update);  // past the panel's pop-in
    EXPECT_TRUE(drawn(2549).empty());
    EXPECT_EQ(drawn(2548).size(), entries == 7 ? 1u : 0u);
    if (entries == 7) {
      // Six presses move from the first entry to the seventh. The six rows then begin at entry 1,
      // so there is an entry above them and 2549 appears.
      for (int i = 0; i < 6; ++i) {
        press(kPadDown);  // down
        step(garage_stock_module_update);
      }
      EXPECT_EQ(stock().top, 1);
      EXPECT_EQ(drawn(2549).size(), 1u);
    }
  }
}

TEST_F(Stock, AModuleLineNeedsItsKindsStart) {
  LayoutTable& lines = table("stock_module", "stock_module_lines");
  lines.layout = "string";  // a string table, as the import writes it
  lines.strings = {"l0", "l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8"};
  open();
  press(kPadA);
  step(garage_stock_module_update);
  StockModuleScreen& m = stock();
  EXPECT_TRUE(m.line.text.empty() || m.line.text.front() < 0);  // no starts table: empty
  numbers("stock_module", "stock_module_kind_starts", {2089272 + 4, 0, 0, 0, 0, 0, 0, 0});
  garage_stock_module_line(ui, m);  // bodies from line 1 on
  // The sort decides which body comes first, so its part is read from the list and not assumed.
  const int32_t part = m.lists[0].entries[0].part;
  GlyphText one;
  ui_text_to_glyphs(one, ui, "l" + std::to_string(part + 1));
  EXPECT_EQ(m.line.text, one);
  // Two empty texts would compare equal as well, so the expected one must have glyphs.
  EXPECT_FALSE(one.empty());
}

// ---- garage hub ----

TEST(HubCells, CellsNameTheirCategories) {
  // Rows of column, row and category. The categories do not run in cell order: column 1 holds 2
  // and 4, column 2 holds 3 and 6, column 3 holds 5 and 7. Column 6 is past the last one and gives
  // category 0.
  const int32_t cases[][3] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {1, 1, 4},  {2, 0, 3},  {2, 1, 6}, {3, 0, 5},
                              {3, 1, 7}, {4, 0, 8}, {4, 1, 9}, {5, 0, 10}, {5, 1, 11}, {6, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(garage_hub_category(c[0], c[1]), c[2]) << c[0] << "," << c[1];
}

struct Hub : ScreenFixture {
  void SetUp() override {
    ScreenFixture::SetUp();
    fe.parts.bodies.resize(1);
    fe.parts.legs.resize(1);
    fe.parts.chips.resize(1);
    Garages& g = world->garages;
    // Items 0 to 2 are the body, legs and chip of garage 0, and item 3 is a spare body in no
    // garage. The garage's fields below hold item slots and not part rows: chip is 2, although
    // that item's part is 0.
    const int16_t kinds[4] = {0, 1, 4, 0};
    for (int i = 0; i < 4; ++i) {
      g.items[i].kind = kinds[i];
      g.items[i].part = 0;
      g.items[i].garage = static_cast<int8_t>(i < 3 ? 0 : -1);
    }
    g.garages[0].body = 0;
    g.garages[0].leg = 1;
    g.garages[0].chip = 2;
    g.garages[0].name[0] = 5;
    fe.build_index = 0;
  }
  void open(int32_t from) {
    enter_as(4, from);
    garage_hub_enter(fe, ui);
    steps(40, garage_hub_screen);
    ASSERT_EQ(fe.screen.phase, 2);
  }
  GarageHubScreen& hub() { return fe.screen.record<GarageHubScreen>(); }
  void to_cell(int32_t column, int32_t row) {
    while (hub().column != column) {
      press(hub().column < column ? kPadRight : kPadLeft);
      step(garage_hub_screen);
    }
    while (hub().row != row) {
      press(kPadDown);
      step(garage_hub_screen);
    }
  }
};

TEST_F(Hub, StartsOnTheCellOfWhereItCameFrom) {
  // From the machine details (36) the cursor returns to their cell in column 5, and from 22 to
  // column 4; from the hangar it starts on the body cell.
  const int32_t cases[][3] = {{36, 5, 0}, {22, 4, 0}, {14, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    open(c[0]);
    EXPECT_EQ(hub().column, c[1]);
    EXPECT_EQ(hub().row, c[2]);
  }
}

TEST_F(Hub, AGarageWithoutItsCoreLosesItsNameSelectionAndRefusesNameAndSpecification) {
  // The chip is taken out on both sides, in the garage's slot and in the item's garage number, so
  // the two agree. Entering the hub then has to drop the name and the selection.
  world->garages.garages[0].chip = -1;
  world->garages.items[2].garage = -1;
  world->garages.selected = 0;
  open(14);
  EXPECT_EQ(world->garages.garages[0].name[0], -1);
  EXPECT_EQ(world->garages.selected, -1);
  for (int32_t column : {4, 5}) {
    to_cell(column, 0);
    const int32_t refusals = plays(8);
    press(kPadA);
    step(garage_hub_screen);
    EXPECT_EQ(plays(8), refusals + 1) << column;
    EXPECT_EQ(fe.screen.phase, 2) << column;
  }
}

TEST_F(Hub, CancelOnlyMovesToExitAndASecondAcceptLeavesToTheHangar) {
  open(14);
  press(kPadB);
  step(garage_hub_screen);
  // Cancel jumps from column 0 to the exit cell and the phase stays 2, so leaving takes an accept
  // as well.
  EXPECT_EQ(hub().column, 5);
  EXPECT_EQ(hub().row, 1);
  EXPECT_EQ(fe.screen.phase, 2);
  press(kPadA);
  steps(40, garage_hub_screen);
  EXPECT_EQ(fe.exit_code, 0);
  EXPECT_EQ(next_of(fe, 4, 0), 14);
}

TEST_F(Hub, ASpecificationVisitCarriesTheWorkingMachine) {
  open(14);
  to_cell(5, 0);
  press(kPadA);
  steps(40, garage_hub_screen);
  EXPECT_EQ(fe.exit_code, 1);
  EXPECT_EQ(fe.spec_build.body, 0);
  // The details get part rows, not item slots: the chip is item 2, but 0 is the part of that item.
  EXPECT_EQ(fe.spec_build.chip, 0);
  EXPECT_EQ(fe.spec_name[0], 5);
  EXPECT_EQ(next_of(fe, 4, 1), 36);
}

TEST_F(Hub, DroppingARowOnTheMachineOpensTheCardAndFitsThePartInOneTick) {
  open(14);
  press(kPadA);  // the body list
  steps(20, garage_hub_screen);
  ASSERT_EQ(fe.screen.phase, 4);
  const int16_t before = world->garages.garages[0].body;
  UiPointer& p = ui.pointer;
  // The press at x 100 takes hold of a row, and letting go at x 420 drops it on the machine. They
  // need separate updates, because the hub notes the press in the first and acts on the release in
  // the second.
  p.visible = 1, p.x = 100, p.y = 170, p.pressed = 1, p.held = 1;
  step(garage_hub_screen);
  ASSERT_EQ(hub().pressed, 1);
  p.x = 420, p.held = 0, p.released = 1;
  step(garage_hub_screen);
  p.released = 0;
  EXPECT_EQ(fe.screen.phase, 5);
  // The card opens as if it were eight frames old, and the body has changed in the same update,
  // without a further accept.
  EXPECT_EQ(hub().card_time, static_cast<int32_t>(ui.frame_counter) - 8);
  EXPECT_NE(world->garages.garages[0].body, before);
}

TEST_F(Hub, TheCardComparesTheMachineWithThePartPutOn) {
  fe.parts.bodies.resize(2);
  fe.parts.bodies[0].weight.base = 100;
  fe.parts.bodies[1].weight.base = 900;  // the spare body is heavier
  world->garages.items[3].part = 1;
  open(14);
  press(kPadA);  // the body list
  steps(20, garage_hub_screen);
  GarageHubScreen& h = hub();
  const GarageList& bodies = h.assemble.lists[0];
  ASSERT_EQ(bodies.entries.size(), 2u);
  // The cursor moves down only if the first entry is the body fitted in garage 0, so that the
  // accept below takes the spare one.
  if (bodies.entries[0].garage == 0) {
    press(kPadDown);
    step(garage_hub_screen);
  }
  press(kPadA);
  steps(20, garage_hub_screen);  // past the card's fade
  ASSERT_EQ(fe.screen.phase, 5);
  const std::vector<SpriteQuad> up = drawn(3603);
  ASSERT_FALSE(up.empty());
  // The bodies differ in weight alone, 100 against 900, so the card marks a rise with 3603 and
  // draws no 3602.
  EXPECT_EQ(up.front().colour, 0xFF8080FFu);
  EXPECT_TRUE(drawn(3602).empty());
}

TEST_F(Hub, StrippingTheSelectedGarageClearsTheSelection) {
  world->garages.selected = 0;
  open(14);
  to_cell(4, 1);
  press(kPadA);
  step(garage_hub_screen);
  ASSERT_EQ(fe.screen.phase, 7);
  steps(30, garage_hub_screen);  // the box opens
  press(kPadLeft);               // yes
  step(garage_hub_screen);
  ASSERT_EQ(hub().box_cursor, 0);
  press(kPadA);
  steps(3, garage_hub_screen);
  // Garage 0 was the selected one and has lost its core, so the selection goes with it.
  EXPECT_EQ(world->garages.selected, -1);
  EXPECT_EQ(world->garages.garages[0].body, -1);
  EXPECT_EQ(fe.screen.phase, 2);
  // Now empty: strip is refused.
  const int32_t refusals = plays(8);
  press(kPadA);
  step(garage_hub_screen);
  EXPECT_EQ(plays(8), refusals + 1);
}

// ---- a walk through the garage side ----

struct Walk : Hub {
  std::string lines;
  // Runs one frame through frontend_tick, which also changes states, unlike the screen functions
  // that the tests above call directly. What it prints is searched for "state 0x", and the number
  // up to the next space is added to lines: "state 0xd " adds "0xd ".
  void tick(uint16_t buttons = 0) {
    ui.clear_draw_list();
    press(buttons);
    testing::internal::CaptureStdout();
    frontend_tick(fe, ui);
    const std::string out = testing::internal::GetCapturedStdout();
    for (size_t at = 0; (at = out.find("state 0x", at)) != std::string::npos; ++at)
      lines += out.substr(at + 6, out.find(' ', at + 6) - at - 6) + " ";
    // The pad is cleared so that a press lasts for one tick.
    ui.pad = PadState{};
  }
  // Ticks until the state's screen takes input (its phase) or the state changes.
  void wait_phase(int32_t phase) {
    // The limit of 200 ticks makes a phase that never comes fail the test instead of hanging it. A
    // failed assertion leaves this helper only, and the test goes on.
    for (int i = 0; i < 200 && fe.screen.phase != phase; ++i) tick();
    ASSERT_EQ(fe.screen.phase, phase) << "state " << fe.current;
  }
  void wait_state(int32_t state) {
    // Waits for entered as well, so that the phase read next belongs to the new screen. Call this
    // before wait_phase after a change of state, as the screen being left may still be in the
    // wanted phase.
    for (int i = 0; i < 200 && !(fe.current == state && fe.entered); ++i) tick();
    ASSERT_EQ(fe.current, state);
  }
};

TEST_F(Walk, GarageMenuHangarHubSpecificationAndStockInTurn) {
  world->story.money = 10000;
  fe.pending = 13;
  wait_state(13);
  wait_phase(2);
  tick(kPadA);  // the hangar
  wait_state(14);
  wait_phase(2);
  for (int i = 0; i < 5; ++i) {  // buy garage 5
    tick(kPadRight);
    for (int k = 0; k < 10; ++k) tick();
  }
  tick(kPadA);
  tick(kPadLeft);
  tick(kPadA);
  ASSERT_EQ(fe.screen.phase, 5);
  for (int k = 0; k < 30; ++k) tick();
  tick(kPadA);
  EXPECT_EQ(world->story.money, 0);
  EXPECT_EQ((world->garages.unlocked >> 5) & 1u, 1u);
  wait_phase(2);
  while (fe.screen.record<HangarScreen>().cursor != 0) {
    tick(kPadLeft);
    for (int k = 0; k < 10; ++k) tick();
  }
  tick(kPadA);  // garage 0's sub menu, then assemble
  wait_phase(3);
  for (int i = 0; i < 3; ++i) tick(kPadDown);
  tick(kPadA);
  wait_state(4);
  wait_phase(2);
  // Fit the spare body: the body list, the row of the body in no garage, its card.
  tick(kPadA);
  wait_phase(4);
  // This refers to the record of the hub's screen, and bodies below to a list inside it, so
  // neither is used once the state has changed.
  GarageHubScreen& hub = fe.screen.record<GarageHubScreen>();
  const GarageList& bodies = hub.assemble.lists[0];
  ASSERT_EQ(bodies.entries.size(), 2u);
  if (bodies.entries[0].garage == 0) tick(kPadDown);
  tick(kPadA);
  ASSERT_EQ(fe.screen.phase, 5);
  tick(kPadA);
  EXPECT_EQ(world->garages.garages[0].body, 3);
  tick(kPadB);
  tick(kPadB);
  wait_phase(2);
  for (int i = 0; i < 5; ++i) tick(kPadRight);  // the machine details cell
  tick(kPadA);
  wait_state(36);
  wait_phase(2);
  tick(kPadB);
  wait_state(4);
  wait_phase(2);
  tick(kPadB);  // to exit
  tick(kPadA);
  wait_state(14);
  // Back from the hub, the hangar opens on its sub menu and not on the cards. Its back card still
  // leads to 13 below, as the visit to state 4 does not replace where the hangar was first entered
  // from.
  wait_phase(3);
  tick(kPadB);  // the sub menu's back item
  tick(kPadA);
  wait_phase(2);
  tick(kPadB);  // the back card
  for (int k = 0; k < 10; ++k) tick();
  tick(kPadA);
  wait_state(13);
  wait_phase(2);
  // Entered from 14, the ring starts on item 0, and two turns give item 2. The twelve idle ticks
  // let a turn end, since presses are ignored during it.
  tick(kPadRight);
  for (int k = 0; k < 12; ++k) tick();
  tick(kPadRight);
  for (int k = 0; k < 12; ++k) tick();
  tick(kPadA);  // the parts stock
  wait_state(38);
  wait_phase(2);
  tick(kPadB);  // the leave tab
  tick(kPadA);
  wait_state(13);
  // In decimal these are 13, 14, 4, 36, 4, 14, 13, 38 and 13: menu, hangar, hub, details and back
  // again, then the parts stock and the menu. A detour or a second entry would add a number.
  EXPECT_EQ(lines, "0xd 0xe 0x4 0x24 0x4 0xe 0xd 0x26 0xd ");
}

}  // namespace

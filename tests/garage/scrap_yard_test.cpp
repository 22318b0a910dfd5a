// The used-machine market: the money rule against the float32 model of
// shop_money_model.py, the part-question box, the used-machine filter, and
// scripted visits that buy and sell a part and buy a used machine through
// name entry and back to the used page.
#include "src/garage/scrap_yard.h"

#include <gtest/gtest.h>

#include "src/frontend/frontend.h"
#include "src/garage/garage.h"
#include "src/world/pad.h"
#include "src/world/world.h"
#include "tests/garage/garage_screen_fixture.h"

namespace {

using garage_test::next_of;

TEST(ShopPrice, HalvesInSinglePrecisionThenDividesByTheShopByte) {
  PartsCatalog c;
  c.options.resize(46);
  struct Case {
    int32_t price, divisor;
    bool selling;
    int32_t kind, id, want;
  };
  // shop_money_model.py shop_price.
  const Case cases[] = {
      {1, 2, true, 5, 0, 0},                // half of 1 truncates to 0
      {1, 2, false, 5, 0, 1},               // (1 + 1) / 2
      {10, 4, false, 5, 0, 3},              // (10 + 2) / 4
      {5, 4, false, 5, 0, 1},               // (5 + 2) / 4
      {10, 200, false, 5, 0, 0},            // byte 200 is below 1 as a signed byte
      {10, 0, false, 5, 0, 0},              //
      {10, 1, true, 5, 0, 5},               //
      {10, 1, true, 5, 45, 10},             // option 45 sells unhalved
      {10, 4, true, 5, 45, 3},              // then the divisor
      {33554435, 1, true, 5, 0, 16777218},  // float32 halving; double gives 16,777,217
      {-7, 2, false, 5, 0, -4},             // a bad table's negative price keeps its sign
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.price << (k.selling ? " sold" : " bought") << " at " << k.divisor);
    c.options[static_cast<size_t>(k.id)].price = k.price;
    EXPECT_EQ(parts_shop_price(c, static_cast<uint8_t>(k.divisor), k.kind, k.id, 0, k.selling), k.want);
  }
}

struct Market : garage_test::GarageFixture {
  void SetUp() override {
    GarageFixture::SetUp();
    PartsCatalog& c = fe.parts;
    c.bodies.resize(2);
    c.bodies[0].price.base = 1001;
    c.bodies[1].price.base = 1001;
    c.bodies[1].body_class = 3;
    c.legs.resize(1);
    c.chips.resize(1);
    c.chips[0].name.glyphs = {21, 22, 23, -1};
    c.arm_weapons.resize(1);
    c.parts_stock = {{{0, 5}, {-1, 0}, {1, 0}}};  // the body list: the item after -1 is never read
    c.vantoors.resize(2);
    for (BuildRow& b : c.vantoors) b.body = b.leg = b.chip = b.arm_a = 0;
    c.vantoors[1].body = 1;  // class 3: offered once the First Ranker is won
    c.vantoor_stock = {{{0, 0}, {1, 0}}};
    world->story.money = 20000;
    world->story.shop_divisor = 2;
  }
  ScrapYardScreen& yard() { return fe.screen.record<ScrapYardScreen>(); }
  void open(int32_t from) {
    enter_as(15, from);
    shop_scrap_yard_enter(fe, ui);
    steps(40, shop_scrap_yard_update);
  }
  void tap(uint16_t b) {
    press(b);
    step(shop_scrap_yard_update);
  }
  void to_item(int32_t n) {
    while (yard().menu_cursor != n) {
      tap(kPadRight);
      steps(10, shop_scrap_yard_update);
    }
  }
  // From the top menu into item n's page.
  void enter_item(int32_t n) {
    to_item(n);
    tap(kPadA);
    steps(80, shop_scrap_yard_update);
  }
};

TEST(ShopBoxes, ThePartQuestionFallsBackToBox6OutsideTheBoxes) {
  Ui ui;
  EXPECT_EQ(shop_wild_part_box(ui, 0), 6);  // the table is missing: -1
  std::vector<LayoutTable>& f = ui.layout_cache["scrap_yard"];
  f.push_back(LayoutTable{});
  f.back().name = "scrap_yard_box_places";
  f.back().numbers = {0, 7, 8, 9, 10, 11, 12, 40, -1};
  const int32_t want[8] = {7, 8, 9, 10, 11, 12, 6, 6};  // class 6 reads 40, class 7 reads -1
  for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(shop_wild_part_box(ui, k), want[k]) << k;
  EXPECT_EQ(shop_wild_part_box(ui, 8), 7);  // 8 & 7 is class 0
}

TEST_F(Market, BuyingABodyAtDivisor2AndSellingItBack) {
  open(41);
  EXPECT_EQ(plays(25), 1);
  ASSERT_EQ(fe.screen.phase, 2);
  enter_item(0);
  ASSERT_EQ(fe.screen.phase, 7);
  tap(kPadA);  // the body tab
  ASSERT_EQ(fe.screen.phase, 8);
  ASSERT_EQ(yard().buy_list.entries.size(), 1u);
  tap(kPadA);
  ASSERT_EQ(fe.screen.phase, 6);
  EXPECT_EQ(yard().box, 6);  // no box places table: the other purchase question
  EXPECT_EQ(yard().choice, 1);
  tap(kPadLeft);
  tap(kPadA);
  EXPECT_EQ(yard().box, 13);
  EXPECT_EQ(world->story.money, 20000 - 501);  // (1001 + 1) / 2
  const InventoryItem& it = world->garages.items[0];
  EXPECT_EQ(it.kind, 0);
  EXPECT_EQ(it.part, 0);
  EXPECT_EQ(it.tune, 5);
  EXPECT_EQ(it.garage, -1);
  tap(kPadA);  // back to the list
  EXPECT_EQ(fe.screen.phase, 8);
  tap(kPadB);
  tap(kPadB);  // the leave tab's place
  EXPECT_EQ(yard().tab_x, 3);
  EXPECT_EQ(yard().tab_row, 1);
  tap(kPadA);
  EXPECT_EQ(yard().tab, 7);
  steps(80, shop_scrap_yard_update);
  ASSERT_EQ(fe.screen.phase, 2);
  enter_item(3);
  ASSERT_EQ(yard().mode, 4);
  tap(kPadA);
  ASSERT_EQ(fe.screen.phase, 8);
  tap(kPadA);
  ASSERT_EQ(yard().box, 22);
  tap(kPadLeft);
  tap(kPadA);
  EXPECT_EQ(yard().box, 25);
  EXPECT_EQ(world->story.money, 20000 - 501 + 250);  // half of 1001 is 500, (500 + 1) / 2
  EXPECT_EQ(world->garages.items[0].part, -1);
  tap(kPadA);  // the sold box closes on an empty list: nothing of this kind
  EXPECT_EQ(yard().box, 24);
}

TEST_F(Market, UsedMachinesNeedTheFirstRankerForHighClassesAndStopAtSix) {
  for (const bool won : {false, true}) {
    SCOPED_TRACE(won);
    world->story.tournament_won[fe.story_tables.first_ranker_tournament] = won ? 1 : 0;
    fe.parts.vantoor_stock = {{{1, 0}, {-4, 0}, {0, 0}, {7, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}};
    ScrapYardScreen s;
    shop_wild_make_used_list(fe, ui, s);
    ASSERT_EQ(s.used_offers.size(), 6u);
    EXPECT_EQ(s.used_offers[0].build.body, won ? 1 : 0);
    EXPECT_EQ(s.used_offers[0].price, 501);
  }
  fe.parts.vantoor_stock.clear();  // a day without a list: only the leave item
  ScrapYardScreen s;
  shop_wild_make_used_list(fe, ui, s);
  EXPECT_TRUE(s.used_offers.empty());
}

TEST_F(Market, AUsedMachineGoesIntoGarage3AndItsChipIsNamedOnTheWayBack) {
  world->garages.unlocked = 0xF;
  for (int g = 0; g < 3; ++g) world->garages.garages[g].colour = 1;  // not empty
  open(41);
  enter_item(2);
  ASSERT_EQ(yard().mode, 3);
  steps(40, shop_scrap_yard_update);  // the page slides in
  ASSERT_EQ(fe.screen.phase, 11);
  EXPECT_EQ(plays(44), 1);
  ASSERT_EQ(yard().used_offers.size(), 1u);  // preset 1 is class 3
  tap(kPadA);
  ASSERT_EQ(fe.screen.phase, 12);
  tap(kPadRight);  // buy
  tap(kPadA);
  ASSERT_EQ(fe.screen.phase, 13);
  EXPECT_EQ(yard().garage_cursor, 3);
  tap(kPadA);
  EXPECT_EQ(yard().box, 19);
  EXPECT_EQ(world->story.money, 20000 - 501);
  EXPECT_EQ(garage_status(fe.parts, world->garages, 3) & kGarageCore, kGarageCore);
  tap(kPadA);
  ASSERT_EQ(yard().box, 20);  // make it the selected machine?
  tap(kPadA);                 // no
  EXPECT_EQ(world->garages.selected, -1);
  ASSERT_EQ(yard().box, 30);
  tap(kPadA);
  steps(40, shop_scrap_yard_update);
  EXPECT_EQ(fe.exit_code, 2);
  EXPECT_EQ(next_of(fe, 15, 2), 22);
  const int16_t chip = world->garages.garages[3].chip;
  ASSERT_GE(chip, 0);
  EXPECT_EQ(fe.name_buffer.data(), world->garages.items[chip].name);
  EXPECT_EQ(world->garages.items[chip].name[2], 23);
  EXPECT_EQ(world->garages.items[chip].name[3], -1);

  open(22);  // back from name entry: the used page
  EXPECT_EQ(yard().mode, 3);
  EXPECT_EQ(fe.screen.phase, 11);
  EXPECT_EQ(yard().menu_cursor, 2);
  EXPECT_EQ(plays(25), 1);
}

TEST_F(Market, SellChipsWithoutChipsShowsItsBoxAndStaysOnTheMenu) {
  open(36);
  EXPECT_EQ(plays(25), 0);
  ASSERT_EQ(yard().mode, 3);  // the details screen comes back to the used page
  open(41);
  to_item(4);
  tap(kPadA);
  EXPECT_EQ(fe.screen.phase, 5);
  EXPECT_EQ(yard().box, 26);
  tap(kPadA);
  EXPECT_EQ(fe.screen.phase, 2);  // no fade
  EXPECT_EQ(ui.fade_state, 0u);
  tap(kPadB);  // cancel turns to the leave item
  steps(10, shop_scrap_yard_update);
  tap(kPadB);
  EXPECT_EQ(yard().menu_cursor, 5);
  EXPECT_EQ(fe.screen.phase, 2);
  tap(kPadA);
  steps(40, shop_scrap_yard_update);
  EXPECT_EQ(fe.exit_code, 0);
  EXPECT_EQ(next_of(fe, 15, 0), 41);
}

}  // namespace

// The machine dealer: the offer table's reader, the marked-up price against
// the float32 model of shop_money_model.py, the purchase check's boxes, the
// free-slot and money rules, and a scripted purchase on the screen from the
// main menu to name entry.
#include "src/garage/dealer.h"

#include <gtest/gtest.h>

#include "framework/lsexp/sexp.h"
#include "src/frontend/frontend.h"
#include "src/garage/garage.h"
#include "src/world/pad.h"
#include "src/world/world.h"
#include "tests/garage/garage_screen_fixture.h"

namespace {

using garage_test::next_of;

// A catalogue whose preset 0 is one body (and, when whole, legs, a chip and
// an arm weapon) priced `price`.
PartsCatalog priced(int32_t price, bool whole = true) {
  PartsCatalog c;
  c.bodies.resize(1);
  c.bodies[0].price.base = price;
  c.legs.resize(1);
  c.chips.resize(1);
  c.chips[0].name.glyphs = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, -1};
  c.arm_weapons.resize(1);
  c.vantoors.resize(1);
  BuildRow& b = c.vantoors[0];
  b.body = 0;
  if (whole) b.leg = b.chip = b.arm_a = 0;
  b.name.glyphs = {1, 2, 3, -1};
  return c;
}

TEST(DealerPrice, MarkupInSinglePrecisionThenTheShopDivisor) {
  struct Case {
    int32_t build, divisor, price;
  };
  // shop_money_model.py dealer_price: float32(p) * float32(1.1), truncated,
  // then the divisor.
  const Case cases[] = {{7, 1, 7},     {1000, 1, 1100}, {9999999, 1, 10999999}, {1000, 2, 550}, {1000, 0, 0},
                        {1000, -4, 0}, {3, 2, 2},  // 3.3 -> 3, (3 + 1) / 2
                        {1, 2, 1},                 // 1.1 -> 1, (1 + 1) / 2
                        {0, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.build << " / " << c.divisor);
    const PartsCatalog cat = priced(c.build);
    EXPECT_EQ(shop_dealer_machine_price(cat, 0, static_cast<int8_t>(c.divisor)), c.price);
  }
  // A bad table's negative plain price keeps its sign through the divisor.
  PartsCatalog negative = priced(0);
  negative.options.resize(1);
  negative.options[0].price = -1000;
  negative.vantoors[0].options[0] = 0;
  EXPECT_EQ(shop_dealer_machine_price(negative, 0, 2), -550);
  const PartsCatalog cat = priced(1000);
  for (int32_t id : {-1, 1, 500}) EXPECT_EQ(shop_dealer_machine_price(cat, id, 1), 0) << id;
  EXPECT_EQ(&shop_dealer_preset(cat, 7), &cat.vantoors[0]);  // shown as preset 0
  EXPECT_EQ(shop_dealer_preset(PartsCatalog{}, 0).body, -1);
}

TEST(DealerOffers, TheReaderKeepsThreeOffersAnIdAndReadsNumbersAsAtoi) {
  const char* text =
      "(parts (id 0) (x 1))\n"
      "(dealer (id 2) (offer 5 3) (offer 12ab x) (offer 9) (offer -3 +4) (offer 8 8))\n"
      "(dealer (id -1) (offer 1 1))\n"
      "(dealer (offer 1 1))\n"
      "(dealer (id 2000000000) (offer 1 1))\n"
      "(dealer (id 0) (offer 4 1))\n"
      "(dealer (id 0) (offer 6 2))\n";
  const lsexp::SexpDocument doc = lsexp::sexp_parse(text);
  std::vector<DealerOffers> table;
  testing::internal::CaptureStderr();
  shop_dealer_read_offers(doc, table);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(table.size(), 3u);  // the huge id grew nothing
  EXPECT_NE(err.find("dealer: id 2000000000"), std::string::npos);
  const int32_t want[3][2] = {{5, 3}, {12, 0}, {-3, 4}};  // (offer 9) has too few items
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(table[2].offer[k].machine, want[k][0]) << k;
    EXPECT_EQ(table[2].offer[k].picture, want[k][1]) << k;
  }
  EXPECT_EQ(table[0].offer[0].machine, 6);  // the later form wins
  EXPECT_EQ(table[0].offer[0].picture, 2);
  EXPECT_EQ(table[1].offer[0].machine, 0);  // a row no form filled
  for (int32_t id : {-1, 3, 70000}) EXPECT_EQ(shop_dealer_day_offers(table, id).offer[1].machine, 0);
  EXPECT_EQ(shop_dealer_day_offers(table, 2).offer[1].machine, 12);
}

TEST(DealerPurchase, TheCheckOpensTheFirstBoxThatApplies) {
  const PartsCatalog cat = priced(1000);
  const BuildRow& b = cat.vantoors[0];  // 4 parts
  struct Case {
    const char* name;
    int32_t free_slots;
    uint32_t unlocked;
    int32_t money;
    int32_t box;
  };
  const Case cases[] = {
      {"room, empty garages, money", 255, 7, 1100, -1},
      {"short of money", 255, 7, 1099, 2},
      {"no empty garage", 255, 0, 5000, 1},
      {"fewer free slots than parts", 3, 7, 5000, 0},
      {"no free slot beats no garage and no money", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = std::make_unique<Garages>();
    g->unlocked = c.unlocked;
    for (int32_t i = c.free_slots; i < kInventorySlots; ++i) g->items[i].kind = 5, g->items[i].part = 0;
    const DealerCheck check = shop_dealer_check(cat, *g, &b, c.money, 1100);
    EXPECT_EQ(check.box, c.box);
  }
  // A garage holding only a colour is not empty; nor one with a sticker.
  auto g = std::make_unique<Garages>();
  g->garages[0].colour = 3;
  g->garages[1].sticker = 4;
  const DealerCheck check = shop_dealer_check(cat, *g, &b, 5000, 1100);
  EXPECT_FALSE(check.usable[0]);
  EXPECT_FALSE(check.usable[1]);
  EXPECT_TRUE(check.usable[2]);
  // A machine without legs or chip can never be bought.
  const PartsCatalog bare = priced(1000, false);
  EXPECT_EQ(shop_dealer_check(bare, *std::make_unique<Garages>(), &bare.vantoors[0], 5000, 1100).box, 1);
}

TEST(DealerPurchase, ASlotOfKindMinusOneThatNamesAPartIsNotFree) {
  // Only slots whose part is -1 are taken by the store: counting by kind
  // would let this pass the check and drop parts after payment.
  const PartsCatalog cat = priced(1000);
  auto g = std::make_unique<Garages>();
  for (InventoryItem& it : g->items) it.kind = 5, it.part = 0;
  for (int32_t i = 0; i < 4; ++i) g->items[i].kind = -1;  // kind -1, part 0
  EXPECT_EQ(shop_dealer_free_slots(*g), 0);
  EXPECT_EQ(shop_dealer_check(cat, *g, &cat.vantoors[0], 5000, 1100).box, 0);
  for (int32_t i = 0; i < 4; ++i) g->items[i].part = -1;
  EXPECT_EQ(shop_dealer_free_slots(*g), 4);
  ASSERT_EQ(shop_dealer_check(cat, *g, &cat.vantoors[0], 5000, 1100).box, -1);
  shop_dealer_store_machine(cat, *g, cat.vantoors[0], 0);
  const Garage& gar = g->garages[0];
  for (int16_t slot : {gar.body, gar.leg, gar.chip, gar.arm[0]}) EXPECT_TRUE(slot >= 0 && slot < 4) << slot;
}

TEST(DealerPurchase, PayingHoldsTheMoneyInsideItsRange) {
  const int32_t cases[][3] = {{20000, 550, 19450},        {1100, 1100, 0},
                              {100, -550, 650},           {99999000, -2000, 99999999},
                              {5, -2147483647, 99999999}, {2147483647, -2147483647, 99999999},
                              {0, 2147483647, 0}};
  for (const auto& c : cases) EXPECT_EQ(shop_dealer_money_after(c[0], c[1]), c[2]) << c[0] << " - " << c[1];
}

TEST(DealerPurchase, MakerTalksAreNamedInLowerCaseHex) {
  EXPECT_EQ(shop_dealer_maker_talk(14), "maker_e");
  EXPECT_EQ(shop_dealer_maker_talk(0), "maker_0");
  EXPECT_EQ(shop_dealer_maker_talk(171), "maker_ab");
}

// ---- the screen ----

struct Dealer : garage_test::GarageFixture {
  void SetUp() override {
    GarageFixture::SetUp();
    fe.parts = priced(1000);
    world->story.money = 20000;
    world->story.shop_divisor = 2;
    // Offers come from the file; none here, so machine 0 three times.
    fe.dealer_offers.resize(1);
  }
  DealerScreen& dealer() { return fe.screen.record<DealerScreen>(); }
  void open(int32_t from) {
    enter_as(34, from);
    shop_dealer_enter(fe, ui);
    steps(200, shop_dealer_update);
  }
  void tap(uint16_t b) {
    press(b);
    step(shop_dealer_update);
  }
};

TEST_F(Dealer, BuyingIntoAnEmptyGarageNamesTheChipAndTheGarageIsSelected) {
  open(41);
  EXPECT_EQ(plays(25), 1);
  EXPECT_EQ(plays(44), 1);  // the welcome ended
  ASSERT_EQ(fe.screen.phase, 3);
  tap(kPadRight);  // offer 0
  EXPECT_EQ(dealer().shown, 0);
  tap(kPadA);
  ASSERT_EQ(fe.screen.phase, 6);
  tap(kPadRight);  // buy
  tap(kPadA);
  step(shop_dealer_update);  // the check
  ASSERT_EQ(fe.screen.phase, 8);
  EXPECT_EQ(dealer().garage_cursor, 0);
  tap(kPadRight);  // garage 0 -> 1, then back to 0 the short way
  steps(9, shop_dealer_update);
  tap(kPadLeft);
  steps(9, shop_dealer_update);
  ASSERT_EQ(dealer().garage_cursor, 0);
  tap(kPadA);
  EXPECT_EQ(dealer().open_box, 5);
  EXPECT_EQ(world->story.money, 19450);  // 1000 x 1.1 at divisor 2
  EXPECT_EQ(plays(27), 1);
  tap(kPadA);
  ASSERT_EQ(fe.screen.phase, 10);
  EXPECT_EQ(dealer().choice, 1);
  tap(kPadLeft);
  tap(kPadA);
  EXPECT_EQ(dealer().open_box, 8);
  EXPECT_EQ(world->garages.selected, 0);
  tap(kPadA);
  EXPECT_EQ(dealer().open_box, 6);
  tap(kPadA);
  steps(40, shop_dealer_update);
  EXPECT_EQ(fe.exit_code, 2);
  EXPECT_EQ(next_of(fe, 34, 2), 22);
  EXPECT_EQ(garage_status(fe.parts, world->garages, 0), 44);
  const int16_t chip = world->garages.garages[0].chip;
  ASSERT_GE(chip, 0);
  EXPECT_EQ(fe.name_buffer.data(), world->garages.items[chip].name);
  const int16_t want[9] = {7, 8, 9, 10, 11, 12, 13, 14, -1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(world->garages.items[chip].name[i], want[i]) << i;
  EXPECT_EQ(world->garages.garages[0].name[2], 3);

  // Back from name entry: the saved place, no welcome.
  open(22);
  EXPECT_EQ(plays(44), 1);
  EXPECT_EQ(fe.screen.phase, 3);
  EXPECT_EQ(dealer().cursor, 1);
  EXPECT_EQ(dealer().shown, 0);
}

TEST_F(Dealer, NoChoosesNoGarageAndTakenGaragesAreRefused) {
  world->garages.garages[0].colour = 5;  // not empty
  world->garages.unlocked = 3;           // garage 9 locked
  open(41);
  tap(kPadRight);
  tap(kPadA);
  tap(kPadRight);
  tap(kPadA);
  step(shop_dealer_update);
  ASSERT_EQ(fe.screen.phase, 8);
  tap(kPadA);
  EXPECT_EQ(dealer().open_box, 3);
  tap(kPadA);
  ASSERT_EQ(fe.screen.phase, 8);
  tap(kPadLeft);  // to garage 9
  steps(9, shop_dealer_update);
  tap(kPadA);
  EXPECT_EQ(dealer().open_box, 4);
  EXPECT_EQ(world->story.money, 20000);
  tap(kPadA);
  tap(kPadB);
  EXPECT_EQ(fe.screen.phase, 6);
}

TEST_F(Dealer, CancelDuringTheMenuFadesOnlyCompletesThem) {
  enter_as(34, 41);
  shop_dealer_enter(fe, ui);
  steps(95, shop_dealer_update);  // opening and welcome
  ASSERT_EQ(fe.screen.phase, 3);
  ASSERT_LT(dealer().menu_fade, 1.0f);
  tap(kPadB);
  EXPECT_EQ(dealer().menu_fade, 1.0f);
  EXPECT_EQ(dealer().cursor, 0);
  tap(kPadB);
  EXPECT_EQ(dealer().cursor, 4);
  tap(kPadA);
  steps(100, shop_dealer_update);
  EXPECT_EQ(fe.exit_code, 0);
  EXPECT_EQ(next_of(fe, 34, 0), 41);
}

}  // namespace

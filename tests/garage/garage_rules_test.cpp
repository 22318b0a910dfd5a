// The garages' status bits, validation and edits, and the build statistics
// and prices, on catalogue rows made in code.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>

#include "src/garage/garage.h"
#include "src/garage/parts_catalog.h"
#include "tests/garage/catalog_rows.h"

namespace {

using namespace garage_test;

// Body 0 class 0 (5000 durability, weight 10, 4 sockets), body 1 class 9,
// legs 0 carrying 30, an arm and a back weapon, a chip, and options 0..3.
struct Rules : ::testing::Test {
  PartsCatalog c;
  std::unique_ptr<Garages> g = new_garages();

  void SetUp() override {
    c.bodies = {body_row(0, 5000, 10, 4), body_row(9, 50, 1, 14)};
    c.legs = {leg_row(2, 80, 5, 30)};
    c.arm_weapons = {weapon_row(1, 3)};
    c.back_weapons = {weapon_row(7, 2)};
    c.chips.resize(1);
    c.chips[0].weight = flat(1);
    c.options = {option_row(0, 0.05f, 250), option_row(3, 0, 0), option_row(1), option_row(2)};
    c.options[0].laser_reduction = 60;
    c.options[1].laser_reduction = 70;
  }
  // Garage n fitted with body, legs, chip and an arm weapon from slots
  // 10n.. onward, not overweight (10 + 5 + 1 + 3 = 19 of 30).
  Garage& fit(int32_t n) {
    Garage& gar = g->garages[n];
    const int32_t s = 10 * n;
    place(*g, s, kPartBody, 0, n);
    place(*g, s + 1, kPartLeg, 0, n);
    place(*g, s + 2, kPartChip, 0, n);
    place(*g, s + 3, kPartArmWeapon, 0, n);
    gar.body = static_cast<int16_t>(s);
    gar.leg = static_cast<int16_t>(s + 1);
    gar.chip = static_cast<int16_t>(s + 2);
    gar.arm[0] = static_cast<int16_t>(s + 3);
    return gar;
  }
};

TEST_F(Rules, StatusBits) {
  fit(0);
  g->selected = 0;
  g->unlocked = 0x3FF & ~(1u << 5);
  g->garages[1].sticker = 3;  // a sticker alone
  g->garages[2].sticker = 3;
  g->garages[3].colour = 57;  // no bought colour: still empty
  // Armless and legless, carrying one option of 0.05.
  place(*g, 100, kPartOption, 0, 4);
  g->garages[4].option[3] = 100;
  Garage& heavy = fit(6);
  c.legs[0].capacity = flat(19.05f);  // carries exactly 10 + 5 + 1 + 3 + 0.05
  place(*g, 101, kPartOption, 0, 6);
  heavy.option[0] = 101;
  // A light machine of 0.25 + 0.05 on legs carrying 0.25: over by the
  // 0.05 (at 19 tons a float has no 0.05 to spare).
  c.bodies.push_back(body_row(0, 5000, 0.25, 4));
  c.legs.push_back(leg_row(2, 80, 0, 0.25));
  c.chips.emplace_back();
  c.arm_weapons.push_back(weapon_row(1, 0));
  Garage& over = fit(7);
  g->items[70].part = 2;
  for (const int32_t slot : {71, 72, 73}) g->items[slot].part = 1;
  place(*g, 102, kPartOption, 0, 7);
  over.option[0] = 102;
  // A slot that points at a free item still counts as set.
  g->garages[8].body = g->garages[8].leg = g->garages[8].chip = g->garages[8].back[1] = 200;
  const struct {
    int32_t n, want;
  } cases[] = {{0, 44},  {1, 80}, {2, 80}, {3, 82}, {4, 208}, {5, 1},  {6, 36},
               {7, 132}, {8, 36}, {9, 82}, {10, 0}, {-1, 0},  {-5, 0}, {INT_MIN, 0}};
  for (const auto& k : cases) EXPECT_EQ(garage_status(c, *g, k.n), k.want) << k.n;
  g->selected = 2;
  EXPECT_EQ(garage_status(c, *g, 2), 88);
  EXPECT_EQ(garage_status(c, *g, 0), 36);
}

TEST_F(Rules, CoreReadyAndUnlocked) {
  fit(3);
  g->unlocked = 0xFFFFFFFF;
  EXPECT_TRUE(garage_core_ready(*g, 3));
  g->items[32].garage = 4;  // the chip's item in another garage
  EXPECT_FALSE(garage_core_ready(*g, 3));
  for (const int32_t n : {-1, -5, 10, 31}) {
    EXPECT_FALSE(garage_core_ready(*g, n)) << n;
    EXPECT_FALSE(garage_unlocked(*g, n)) << n;
  }
  EXPECT_TRUE(garage_unlocked(*g, 9));
}

TEST_F(Rules, ValidateDropsStaleReferences) {
  fit(0);
  fit(5);                    // garage 5 is locked
  g->items[0].garage = 12;   // garage 0's body
  g->items[50].garage = 12;  // garage 5's body
  g->items[2].garage = -1;   // 255: no garage, kept
  g->items[3].kind = 6;      // no part kind: freed
  g->garages[1].option[4] = 300;
  g->garages[1].leg = 7;  // a free item
  g->selected = 0;
  garage_validate(c, *g);
  EXPECT_EQ(g->items[0].part, -1);
  EXPECT_EQ(g->items[50].part, -1);
  EXPECT_EQ(g->items[2].part, 0);
  EXPECT_EQ(g->items[3].part, -1);
  EXPECT_EQ(g->garages[0].body, -1);
  EXPECT_EQ(g->garages[0].arm[0], -1);
  EXPECT_EQ(g->garages[0].chip, 2);
  EXPECT_EQ(g->garages[5].body, 50);  // locked: left as it was
  EXPECT_EQ(g->garages[1].option[4], -1);
  EXPECT_EQ(g->garages[1].leg, -1);
  EXPECT_EQ(g->selected, -1);  // the selected garage lost its body

  // A selection out of range is dropped; one with its core stays.
  for (const int32_t selected : {-5, 10, 2000000000}) {
    g->selected = selected;
    garage_validate(c, *g);
    EXPECT_EQ(g->selected, -1) << selected;
  }
  fit(2);
  g->selected = 2;
  garage_validate(c, *g);
  EXPECT_EQ(g->selected, 2);
  g->items[22].part = -1;  // its chip
  garage_validate(c, *g);
  EXPECT_EQ(g->selected, -1);
}

TEST_F(Rules, ToggleSlotAndClear) {
  Garage gar;
  garage_clear(gar);
  garage_toggle_slot(gar, kPartBody, 5, 0);
  EXPECT_EQ(gar.body, 5);
  garage_toggle_slot(gar, kPartBody, 5, 0);
  EXPECT_EQ(gar.body, -1);
  garage_toggle_slot(gar, kPartArmWeapon, 6, 1);
  garage_toggle_slot(gar, kPartBackWeapon, 7, 0);
  EXPECT_EQ(gar.arm[1], 6);
  EXPECT_EQ(gar.back[0], 7);
  for (int16_t v = 10; v < 20; ++v) garage_toggle_slot(gar, kPartOption, v, 0);
  garage_toggle_slot(gar, kPartOption, 99, 0);  // all ten set: nothing changes
  for (int k = 0; k < 10; ++k) EXPECT_EQ(gar.option[k], 10 + k);
  garage_toggle_slot(gar, kPartOption, 17, 0);
  EXPECT_EQ(gar.option[7], -1);
  garage_toggle_slot(gar, kPartOption, 99, 0);
  EXPECT_EQ(gar.option[7], 99);
  garage_toggle_slot(gar, kPartColour, 4, 0);
  garage_toggle_slot(gar, kPartSticker, 9, 0);
  EXPECT_EQ(gar.colour, 4);
  EXPECT_EQ(gar.sticker, 9);
  garage_toggle_slot(gar, kPartColour, 4, 0);
  garage_toggle_slot(gar, kPartSticker, 9, 0);
  EXPECT_EQ(gar.colour, 0);
  EXPECT_EQ(gar.sticker, 205);
  const Garage before = gar;
  garage_toggle_slot(gar, 8, 1, 0);
  garage_toggle_slot(gar, -1, 1, 0);
  EXPECT_EQ(std::memcmp(&before, &gar, sizeof gar), 0);
  garage_clear(gar);
  EXPECT_EQ(gar.option[7], -1);
  EXPECT_EQ(gar.name[8], -1);
  EXPECT_EQ(gar.sticker, 205);
}

TEST_F(Rules, BuildRowOfAGarage) {
  Garage& gar = fit(1);
  g->items[10].tune = -7;
  gar.back[1] = 400;  // over 254: empty
  gar.option[2] = 14;
  place(*g, 14, kPartOption, 2, 1);
  gar.colour = 60;
  gar.sticker = 255;
  BuildRow b;
  garage_build_row(b, c, g->items, gar);
  EXPECT_EQ(b.body, 0);
  EXPECT_EQ(b.body_tune, -7);
  EXPECT_EQ(b.back_b, -1);
  EXPECT_EQ(b.options[2], 2);
  EXPECT_EQ(b.options[3], -1);
  EXPECT_EQ(b.colour, 0);
  EXPECT_EQ(b.sticker, 205);
  EXPECT_TRUE(b.name.glyphs.empty());
}

TEST_F(Rules, FreeItemSlotAndCopyName) {
  EXPECT_EQ(garage_free_item_slot(*g), 0);
  for (int i = 0; i < 254; ++i) g->items[i].part = 1;
  EXPECT_EQ(garage_free_item_slot(*g), 254);
  g->items[254].part = 1;
  EXPECT_EQ(garage_free_item_slot(*g), -1);
  int16_t to[9] = {};
  const int16_t from[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  garage_copy_name(to, from);
  EXPECT_EQ(std::memcmp(to, from, sizeof to), 0);
}

TEST_F(Rules, DurabilityWeightSocketsAndCamouflage) {
  BuildRow b;
  b.body = 0;
  b.leg = 0;
  EXPECT_EQ(c.build_durability(b), 6100);  // raised to class 0's 6000 and the legs' 100
  b.body = 1;
  b.leg = -1;
  EXPECT_EQ(c.build_durability(b), 100);  // class 9's floor
  b.options[0] = 0;
  b.options[1] = -1;
  EXPECT_EQ(c.build_durability(b), 350);
  b.body = -1;
  EXPECT_EQ(c.build_durability(b), 250);
  // An option durability taken unsigned saturates rather than wrapping.
  c.options[2].durability = -1;
  b.options[2] = 2;
  EXPECT_EQ(c.build_durability(b), INT32_MAX);

  Garage& gar = fit(0);
  place(*g, 5, kPartOption, 0, 0);
  place(*g, 6, kPartOption, 1, 0);
  gar.option[0] = 5;
  gar.option[4] = 6;
  EXPECT_EQ(c.sockets_used(g->items, gar), 4);  // 0 counts as 1
  EXPECT_EQ(c.body_sockets(g->items, gar), 4);
  EXPECT_EQ(c.garage_laser_reduction(g->items, gar), 100.0f);
  EXPECT_FLOAT_EQ(c.garage_weight(*g, gar), 19.05f);
  EXPECT_EQ(c.garage_capacity(g->items, gar), 30.0f);
  EXPECT_EQ(c.garage_durability(*g, gar), 6350.0f);
  c.options[0].camo_frames = 2000000000;
  c.options[1].camo_frames = 2000000000;
  c.options[0].camo_recharge = -2000000000;
  c.options[1].camo_recharge = -2000000000;
  EXPECT_EQ(c.garage_camo_frames(g->items, gar), INT32_MAX);
  EXPECT_EQ(c.garage_camo_recharge(g->items, gar), INT32_MIN);
  gar.leg = -1;
  EXPECT_EQ(c.garage_capacity(g->items, gar), 0.0f);
  // The slot's kind decides the table, not the item's own kind field.
  g->items[5].kind = kPartBody;
  EXPECT_EQ(c.sockets_used(g->items, gar), 4);
}

TEST_F(Rules, PricesTuneCostsAndMachinePrice) {
  c.bodies[0].price = rising(1000, 10);  // P(l) = 1000 + 10 |l| ... below 0 mirrored by -1
  c.bodies[0].price.negative = 1;
  c.legs[0].price = flat(200.9, StatCurve::kWhole);
  c.options[0].price = 2000000000;
  c.options[1].price = 2000000000;
  c.colours.resize(3);
  c.colours[2].price = 7;
  c.stickers.resize(206);
  c.stickers[205].price = 3;
  EXPECT_EQ(c.price(kPartBody, 0, 10), 1100);
  EXPECT_EQ(c.price(kPartBody, 0, 256 + 10), 1100);  // a signed 8-bit level
  EXPECT_EQ(c.price(kPartLeg, 0, 0), 200);
  EXPECT_EQ(c.sort_price(kPartLeg, 0, 0), 200.0f);
  EXPECT_EQ(c.price(kPartColour, 2, 0), 7);
  EXPECT_EQ(c.price(8, 0, 0), 0);
  EXPECT_EQ(c.price(-1, 0, 0), 0);
  const struct {
    int32_t from, to, want;
  } costs[] = {{10, 20, 100}, {20, 10, 100}, {-10, 20, 300}, {0, 20, 200}, {-20, 0, 200}};
  for (const auto& k : costs) EXPECT_EQ(c.tune_cost(kPartBody, 0, k.from, k.to), k.want) << k.from << " " << k.to;
  BuildRow b;
  b.body = 0;
  b.body_tune = 1;
  b.leg = 0;
  b.colour = 2;
  EXPECT_EQ(c.build_price(b), 1010 + 200 + 7 + 3);
  b.options[0] = 0;
  b.options[1] = 1;
  EXPECT_EQ(c.build_price(b), INT32_MAX);
}

TEST_F(Rules, GarageClassIsTheFirstRealClass) {
  Garage& gar = fit(0);  // body class 0, legs maker 2, arm maker 1
  EXPECT_EQ(c.garage_class(g->items, gar), 0u);
  c.bodies[0].body_class = 7;
  EXPECT_EQ(c.garage_class(g->items, gar), 2u);
  g->items[0].part = 50;  // past the end: row 0 again
  EXPECT_EQ(c.garage_class(g->items, gar), 2u);
  c.legs[0].maker = 0x107;  // low byte 7
  EXPECT_EQ(c.garage_class(g->items, gar), 1u);
  gar.body = gar.leg = gar.arm[0] = -1;
  EXPECT_EQ(c.garage_class(g->items, gar), 7u);
}

}  // namespace

// The assemble model: the owned-part lists, their sort, the equipped marks
// and the fit and toggle rules, on catalogue rows made in code.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "src/garage/assemble.h"
#include "src/garage/garage.h"
#include "tests/garage/catalog_rows.h"

namespace {

using namespace garage_test;

// Bodies: 0 class 2 with 6 sockets, 1 class 1, 2 class 7 with 4 sockets,
// 3 with 14, 4 with 10. Legs 0 maker 2; arm 0 maker 2; back 0 maker 4;
// options 0 (1 socket), 1 (2 sockets), 2 (3 sockets).
struct Assemble : ::testing::Test {
  PartsCatalog c;
  std::unique_ptr<Garages> g = new_garages();
  AssembleState s;

  void SetUp() override {
    c.bodies = {body_row(2, 0, 0, 6), body_row(1, 0, 0, 6), body_row(7, 0, 0, 4), body_row(7, 0, 0, 14),
                body_row(7, 0, 0, 10)};
    c.legs = {leg_row(2, 0, 0, 100)};
    c.arm_weapons = {weapon_row(2, 0)};
    c.back_weapons = {weapon_row(4, 0)};
    c.chips.resize(1);
    c.options = {option_row(1), option_row(2), option_row(3)};
    c.colours.resize(57);
    c.stickers.resize(206);
    for (Garage& gar : g->garages) garage_clear(gar);
  }
  // Lists made, marks set, garage n copied into work and synced.
  void open(int32_t n) {
    garage_make_lists(c, *g, s.lists);
    garage_mark_equipped(*g, s.lists);
    s.garage = n;
    s.work = g->garages[n];
    c.sync_assembly(*g, s);
  }
  // The entry of list `kind` for inventory slot `slot`, under the cursor.
  GarageEntry& point(int32_t kind, int32_t slot) {
    s.list = kind;
    s.top = 0;
    std::vector<GarageEntry>& e = s.lists[kind].entries;
    for (size_t i = 0; i < e.size(); ++i)
      if (e[i].slot == slot) {
        s.cursor = static_cast<int32_t>(i);
        return e[i];
      }
    ADD_FAILURE() << "no slot " << slot << " in list " << kind;
    return e[0];
  }
  bool toggle(bool& changed, int32_t& dropped) { return c.toggle_part(*g, s, changed, dropped); }
};

TEST_F(Assemble, ListsHoldWhatIsOwnedUpToTheirLimits) {
  for (int32_t slot = 0; slot < 255; ++slot) place(*g, slot, kPartOption, 0, slot % 3 == 0 ? 2 : -1);
  for (uint8_t& o : g->colors_owned) o = 1;
  for (uint8_t& o : g->stickers_owned) o = 1;
  open(0);
  EXPECT_EQ(s.lists[kPartOption].entries.size(), 255u);
  EXPECT_EQ(s.lists[kPartOption].entries[0].garage, 2);
  EXPECT_EQ(s.lists[kPartOption].entries[1].garage, -1);
  EXPECT_EQ(s.lists[kPartColour].entries.size(), 56u);    // colour 0 is never listed
  EXPECT_EQ(s.lists[kPartSticker].entries.size(), 205u);  // nor sticker 205
  const GarageEntry& paint = s.lists[kPartColour].entries[0];
  EXPECT_EQ(paint.class_mark, 7);
  EXPECT_EQ(paint.tune, 0);
  for (const GarageList& l : s.lists) {
    EXPECT_EQ(l.sort_key, GarageList::kByName);
    EXPECT_EQ(l.sort_order, 1);
  }
  // An item of no part kind is not listed; a garage byte of 128 or more is none.
  g->items[0].kind = 6;
  g->items[3].garage = static_cast<int8_t>(200);
  open(0);
  EXPECT_EQ(s.lists[kPartOption].entries.size(), 254u);
  EXPECT_EQ(point(kPartOption, 3).garage, -1);
}

TEST_F(Assemble, SortsByPriceAndNameWithTheExchangeSortsTies) {
  GarageList l;
  const float prices[4] = {5, 9, 9, 1};
  for (int32_t i = 0; i < 4; ++i) {
    GarageEntry e;
    e.slot = i;
    e.price = prices[i];
    l.entries.push_back(e);
  }
  auto order = [&] {
    std::vector<int32_t> slots;
    for (const GarageEntry& e : l.entries) slots.push_back(e.slot);
    return slots;
  };
  GarageList by = l;
  by.sort(GarageList::kByPrice, 1);
  l = by;
  EXPECT_EQ(order(), (std::vector<int32_t>{1, 2, 0, 3}));  // 9, 9, 5, 1
  EXPECT_EQ(by.sort_key, GarageList::kByPrice);
  l.entries = {};
  for (int32_t i = 0; i < 4; ++i) {
    GarageEntry e;
    e.slot = i;
    e.price = prices[i];
    l.entries.push_back(e);
  }
  l.sort(GarageList::kByPrice, 0);
  EXPECT_EQ(order(), (std::vector<int32_t>{3, 0, 2, 1}));  // 1, 5, 9, 9: the tie reversed
  EXPECT_EQ(l.sort_order, 0);

  // Names as unsigned bytes, a missing row as empty text.
  PartName names[3];
  names[0].sjis = "\x82\x60";
  names[1].sjis = "B";
  names[2].sjis = "A";
  l.entries.clear();
  for (int32_t i = 0; i < 4; ++i) {
    GarageEntry e;
    e.slot = i;
    e.row = i < 3 ? &names[i] : nullptr;
    l.entries.push_back(e);
  }
  l.sort(GarageList::kByName, 1);
  EXPECT_EQ(order(), (std::vector<int32_t>{3, 2, 1, 0}));
  l.sort(GarageList::kByName, 0);
  EXPECT_EQ(order(), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(Assemble, MarksComeFromEveryGarage) {
  place(*g, 0, kPartArmWeapon, 0, 3);
  place(*g, 1, kPartArmWeapon, 0, 5);
  place(*g, 2, kPartOption, 0, 5);
  place(*g, 3, kPartBackWeapon, 0, -1);
  g->garages[3].arm[0] = 0;
  g->garages[5].arm[1] = 1;
  g->garages[5].option[6] = 2;
  g->unlocked = 1;  // locked garages count too
  open(0);
  EXPECT_EQ(point(kPartArmWeapon, 0).mark, 0);
  EXPECT_EQ(point(kPartArmWeapon, 1).mark, 1);
  EXPECT_EQ(point(kPartOption, 2).mark, 6);
  EXPECT_EQ(point(kPartBackWeapon, 3).mark, -1);
  // The lists' garages back into the inventory: -1 is 255.
  point(kPartArmWeapon, 0).garage = -1;
  point(kPartOption, 2).garage = 4;
  garage_lists_refresh(s, *g);
  EXPECT_EQ(static_cast<uint8_t>(g->items[0].garage), 255);
  EXPECT_EQ(g->items[2].garage, 4);
}

TEST_F(Assemble, ClassRefusesOtherClassesAndOtherGaragesParts) {
  place(*g, 0, kPartLeg, 0, -1);   // maker 2
  place(*g, 1, kPartBody, 1, -1);  // class 1
  place(*g, 2, kPartBody, 2, -1);  // class 7
  place(*g, 3, kPartBody, 0, 4);   // in garage 4
  open(0);
  bool changed;
  int32_t dropped;
  point(kPartLeg, 0);
  EXPECT_TRUE(toggle(changed, dropped));
  EXPECT_TRUE(changed);
  EXPECT_EQ(s.class_mark, 2);
  point(kPartBody, 1);
  EXPECT_FALSE(toggle(changed, dropped));
  EXPECT_FALSE(changed);
  point(kPartBody, 3);
  EXPECT_FALSE(toggle(changed, dropped));  // another garage holds it
  point(kPartBody, 2);
  EXPECT_TRUE(toggle(changed, dropped));
  EXPECT_EQ(s.work.body, 2);
  // A machine of any class takes any part.
  s.class_mark = 7;
  EXPECT_TRUE(c.can_fit(g->items, s, point(kPartBody, 1)));
  EXPECT_FALSE(c.can_fit(g->items, s, point(kPartBody, 3)));
}

TEST_F(Assemble, OptionSocketsAndBodyReplacement) {
  // Body 4 (10 sockets) with options using 9: a two-socket option has no room.
  place(*g, 0, kPartBody, 4, 0);
  for (int32_t k = 0; k < 3; ++k) place(*g, 1 + k, kPartOption, 2, 0);  // 3 x 3 sockets
  place(*g, 4, kPartOption, 1, -1);
  place(*g, 5, kPartOption, 0, -1);
  Garage& gar = g->garages[0];
  gar.body = 0;
  for (int16_t k = 0; k < 3; ++k) gar.option[k] = static_cast<int16_t>(1 + k);
  open(0);
  EXPECT_EQ(c.free_sockets(g->items, s), 1);
  EXPECT_FALSE(c.can_fit(g->items, s, point(kPartOption, 4)));
  EXPECT_TRUE(c.can_fit(g->items, s, point(kPartOption, 5)));
  bool changed;
  int32_t dropped;
  point(kPartOption, 5);
  EXPECT_TRUE(toggle(changed, dropped));
  EXPECT_EQ(s.work.option[3], 5);
  EXPECT_EQ(c.free_sockets(g->items, s), 0);

  // A 14-socket body counts as 10 for the fit, but replacing one with it
  // drops nothing while the options use 14 or fewer.
  place(*g, 6, kPartBody, 3, -1);
  open(0);
  s.work = gar;
  c.sync_assembly(*g, s);
  point(kPartBody, 6);
  EXPECT_TRUE(toggle(changed, dropped));
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(s.work.body, 6);
  EXPECT_EQ(s.work.option[2], 3);
  place(*g, 7, kPartOption, 2, -1);
  place(*g, 8, kPartOption, 2, -1);
  g->garages[0] = s.work;
  garage_lists_refresh(s, *g);
  open(0);
  EXPECT_FALSE(c.can_fit(g->items, s, point(kPartOption, 7)));  // 10 - 9 < 3
  EXPECT_EQ(c.free_sockets(g->items, s), 1);
}

TEST_F(Assemble, ASmallerBodyDropsEveryOption) {
  place(*g, 0, kPartBody, 0, 0);  // 6 sockets
  place(*g, 1, kPartOption, 2, 0);
  place(*g, 2, kPartOption, 1, 0);  // 3 + 2 = 5 used
  place(*g, 3, kPartBody, 2, -1);   // 4 sockets
  Garage& gar = g->garages[0];
  gar.body = 0;
  gar.option[0] = 1;
  gar.option[5] = 2;
  open(0);
  bool changed;
  int32_t dropped;
  point(kPartBody, 3);
  EXPECT_TRUE(toggle(changed, dropped));
  EXPECT_TRUE(changed);
  EXPECT_EQ(dropped, 2);
  EXPECT_EQ(s.work.body, 3);
  for (const int16_t o : s.work.option) EXPECT_EQ(o, -1);
  EXPECT_EQ(point(kPartOption, 1).mark, -1);
  EXPECT_EQ(point(kPartBody, 0).garage, -1);
  // Taking the body out takes the options with it.
  point(kPartOption, 1);
  EXPECT_TRUE(toggle(changed, dropped));
  EXPECT_EQ(s.work.option[0], 1);
  point(kPartBody, 3);
  EXPECT_TRUE(toggle(changed, dropped));
  EXPECT_TRUE(changed);
  EXPECT_EQ(s.work.body, -1);
  EXPECT_EQ(s.work.option[0], -1);
}

TEST_F(Assemble, WeaponSidesAndColoursOfClasses) {
  c.arm_weapons[0].maker = 7;          // fits any class
  place(*g, 0, kPartArmWeapon, 0, 0);  // on side b of garage 0
  place(*g, 1, kPartArmWeapon, 0, -1);
  place(*g, 2, kPartBackWeapon, 0, -1);  // maker 4
  g->garages[0].arm[1] = 0;
  g->garages[0].colour = 5;
  g->colors_owned[5] = 1;
  g->colors_owned[6] = 1;
  open(0);
  EXPECT_EQ(s.work.arm[1], 0);
  EXPECT_EQ(AssembleState::entry_mark(s, point(kPartArmWeapon, 0)), 2);
  EXPECT_EQ(AssembleState::entry_mark(s, point(kPartArmWeapon, 1)), 3);
  bool changed;
  int32_t dropped;
  // The weapon on the other side is refused: true, nothing changed.
  s.side = 0;
  point(kPartArmWeapon, 0);
  EXPECT_TRUE(toggle(changed, dropped));
  EXPECT_FALSE(changed);
  EXPECT_EQ(s.work.arm[0], -1);
  // A free one goes onto side a.
  point(kPartArmWeapon, 1);
  EXPECT_TRUE(toggle(changed, dropped));
  EXPECT_TRUE(changed);
  EXPECT_EQ(s.work.arm[0], 1);
  EXPECT_EQ(s.work.arm[1], 0);
  EXPECT_EQ(AssembleState::entry_mark(s, point(kPartArmWeapon, 1)), 1);
  // Colours: the working one is taken out, another put in.
  point(kPartColour, 5);
  EXPECT_EQ(AssembleState::entry_mark(s, s.lists[kPartColour].entries[0]), 0);
  EXPECT_TRUE(toggle(changed, dropped));
  EXPECT_EQ(s.work.colour, 0);
  point(kPartColour, 6);
  EXPECT_TRUE(toggle(changed, dropped));
  EXPECT_EQ(s.work.colour, 6);
  // A machine whose last classed part is of class 4 loses its colour.
  EXPECT_EQ(s.class_mark, 7);
  point(kPartBackWeapon, 2);
  EXPECT_TRUE(toggle(changed, dropped));
  EXPECT_EQ(s.class_mark, 4);
  EXPECT_EQ(s.work.colour, 0);
}

TEST_F(Assemble, StickersAndACursorPastTheEnd) {
  g->stickers_owned[0] = 1;
  g->stickers_owned[9] = 1;
  open(0);
  bool changed = true;
  int32_t dropped = 5;
  point(kPartSticker, 9);
  EXPECT_TRUE(toggle(changed, dropped));
  EXPECT_EQ(s.work.sticker, 9);
  EXPECT_TRUE(toggle(changed, dropped));
  EXPECT_EQ(s.work.sticker, 205);
  const AssembleState before = s;
  s.cursor = 2;
  changed = true;
  EXPECT_FALSE(toggle(changed, dropped));
  EXPECT_FALSE(changed);
  EXPECT_EQ(dropped, 0);
  s.cursor = -1;
  EXPECT_FALSE(toggle(changed, dropped));
  EXPECT_EQ(s.work.sticker, before.work.sticker);
  EXPECT_EQ(s.lists[kPartSticker].entries.size(), before.lists[kPartSticker].entries.size());
}

}  // namespace

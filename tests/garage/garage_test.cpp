/*
 * Checks how garage_store_build_row turns a build row into one stored garage. Parts go into
 * inventory items, and the garage keeps their slot numbers, the paint and the name. sample_build
 * gives each test the same starting row, and the fixture gives it a new Garages and a catalogue
 * with nothing loaded. The cases cover slots around a taken item, an inventory without a free
 * slot, and paint at and past its bounds.
 */
#include <gtest/gtest.h>

#include <memory>

#include "src/garage/garage.h"
#include "src/garage/parts_catalog.h"
#include "src/world/garages.h"

namespace {

BuildRow sample_build() {
  BuildRow b;
  b.body = 3, b.body_tune = 5;
  b.leg = 4, b.leg_tune = -7;
  b.arm_a = 10, b.arm_b = 11, b.back_a = 12;  // back_b none
  b.arm_a_tune = 1, b.arm_b_tune = 2, b.back_a_tune = 3;
  b.chip = 20, b.chip_tune = 99;
  // Options 0 and 2 are set and 1 is left out, to show that an option keeps its position in the
  // garage.
  b.options[0] = 30;
  b.options[2] = 31;
  b.colour = 9;
  b.sticker = 14;
  b.name.glyphs = {1, 2, 3, -1};
  return b;
}

struct GarageFixture : ::testing::Test {
  std::unique_ptr<Garages> g = std::make_unique<Garages>();
  PartsCatalog catalogue;
};

TEST_F(GarageFixture, PartsTakeTheLowestFreeSlotsInOrder) {
  g->items[1].part = 99;  // in use: skipped
  g->items[1].kind = 0;
  g->items[0].name[0] = 42;  // names of taken slots stay as they were
  const int32_t chip = garage_store_build_row(catalogue, *g, sample_build(), 4);
  const Garage& gar = g->garages[4];
  // body 0, leg 2, arms 3 4, back 5, chip 6, options 7 8.
  EXPECT_EQ(gar.body, 0);
  EXPECT_EQ(gar.leg, 2);
  EXPECT_EQ(gar.arm[0], 3);
  EXPECT_EQ(gar.arm[1], 4);
  EXPECT_EQ(gar.back[0], 5);
  EXPECT_EQ(gar.back[1], -1);
  EXPECT_EQ(gar.chip, 6);
  EXPECT_EQ(chip, 6);
  EXPECT_EQ(gar.option[0], 7);
  EXPECT_EQ(gar.option[1], -1);
  EXPECT_EQ(gar.option[2], 8);
  // Kind runs from 0 for the body to 5 for options. Options have no tune in the row, so theirs is
  // stored as 0.
  const struct {
    int slot, kind, part, tune;
  } items[] = {{0, 0, 3, 5},  {2, 1, 4, -7},  {3, 2, 10, 1}, {4, 2, 11, 2},
               {5, 3, 12, 3}, {6, 4, 20, 99}, {7, 5, 30, 0}, {8, 5, 31, 0}};
  for (const auto& it : items) {
    const InventoryItem& item = g->items[it.slot];
    EXPECT_EQ(item.garage, 4) << it.slot;
    EXPECT_EQ(item.kind, it.kind) << it.slot;
    EXPECT_EQ(item.part, it.part) << it.slot;
    EXPECT_EQ(item.tune, it.tune) << it.slot;
  }
  EXPECT_EQ(g->items[9].part, -1);
  EXPECT_EQ(g->items[0].name[0], 42);
  EXPECT_EQ(gar.colour, 9);
  EXPECT_EQ(gar.sticker, 14);
  EXPECT_EQ(g->colors_owned[9], 1);
  EXPECT_EQ(g->stickers_owned[14], 1);
  const int16_t name[9] = {1, 2, 3, -1, -1, -1, -1, -1, -1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(gar.name[i], name[i]) << i;
  EXPECT_EQ(g->unlocked, 7u);
  EXPECT_EQ(g->selected, -1);
}

TEST_F(GarageFixture, AFullInventoryDropsThePartsButKeepsPaintAndName) {
  // Any part other than -1 marks an item as taken, so no slot is free.
  for (InventoryItem& item : g->items) item.part = 1;
  BuildRow b = sample_build();
  // Twelve glyphs meet nine cells: eight are kept and the last cell holds the closing -1.
  b.name.glyphs = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1};
  EXPECT_EQ(garage_store_build_row(catalogue, *g, b, 0), -1);
  const Garage& gar = g->garages[0];
  EXPECT_EQ(gar.body, -1);
  EXPECT_EQ(gar.chip, -1);
  EXPECT_EQ(gar.option[0], -1);
  EXPECT_EQ(gar.colour, 9);
  EXPECT_EQ(gar.sticker, 14);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(gar.name[i], i + 1);
  EXPECT_EQ(gar.name[8], -1);
}

TEST_F(GarageFixture, PaintOutOfRangeAndNoChip) {
  const struct {
    int32_t colour, sticker;
    uint8_t want_colour, want_sticker;
  } cases[] = {{57, 206, 0, 255}, {-1, -1, 0, 255}, {56, 205, 56, 205}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    auto fresh = std::make_unique<Garages>();
    BuildRow b = sample_build();
    b.chip = -1;
    b.colour = c.colour;
    b.sticker = c.sticker;
    EXPECT_EQ(garage_store_build_row(catalogue, *fresh, b, 1), -1) << c.colour;
    EXPECT_EQ(fresh->garages[1].colour, c.want_colour) << c.colour;
    EXPECT_EQ(fresh->garages[1].sticker, c.want_sticker) << c.sticker;
    EXPECT_EQ(fresh->garages[1].chip, -1);
    int owned = 0;
    // Colour 57 falls back to 0 without marking 0 as owned, so the sum is 0; asking for colour 0
    // itself gives 1.
    for (uint8_t o : fresh->colors_owned) owned += o;
    EXPECT_EQ(owned, c.want_colour == c.colour ? 1 : 0) << c.colour;
  }
}

}  // namespace

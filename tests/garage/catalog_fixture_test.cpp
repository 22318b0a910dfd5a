// The cooked whole data folder read into a catalogue as the front end reads
// it, and a preset stored into a garage carried through a save.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "src/garage/garage.h"
#include "src/saves/saves.h"
#include "src/world/world.h"
#include "src/world/world_hash.h"
#include "tests/garage/catalog_dump.h"
#include "tests/garage/catalog_fixture.h"

namespace {

garage_test::CookedCatalog& cooked() {
  static garage_test::CookedCatalog c("garage_catalog_test");
  return c;
}

TEST(CatalogFixture, TheCookedFolderFillsEveryTable) {
  const garage_test::CookedCatalog& c = cooked();
  ASSERT_TRUE(c.ok) << c.error;
  const PartsCatalog& p = c.catalogue;
  EXPECT_TRUE(p.loaded);
  const size_t sizes[] = {p.bodies.size(),      p.legs.size(),       p.arm_weapons.size(),   p.back_weapons.size(),
                          p.chips.size(),       p.options.size(),    p.colours.size(),       p.stickers.size(),
                          p.parts_stock.size(), p.chip_stock.size(), p.vantoor_stock.size(), p.vantoors.size()};
  const size_t want[] = {16, 43, 76, 69, 96, 107, 57, 206, 135, 24, 24, 1190};
  for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(sizes[i], want[i]) << i;
  EXPECT_EQ(p.identity_sprites.size(), 990u);
  // A fixture name in the font's Shift-JIS: "P1-3" is ASCII.
  EXPECT_EQ(p.body(3)->name.sjis, "P1-3");
  EXPECT_TRUE(p.body(4)->name.glyphs.empty());  // every fifth row has none
  EXPECT_EQ(p.paint(kPartColour, 2)->name.sjis, "Color 2");
}

TEST(CatalogFixture, APresetStoredIntoAGarageIsKeptByTheSaveImageAndTheValidation) {
  const garage_test::CookedCatalog& c = cooked();
  ASSERT_TRUE(c.ok) << c.error;
  auto world = std::make_unique<World>();
  save_default_garages(world->garages);
  Garages& g = world->garages;
  g.unlocked |= 1u << 3;
  ASSERT_GE(garage_store_build_row(c.catalogue, g, c.catalogue.vantoors[0], 3), 0);
  g.selected = 3;
  auto image = std::make_unique<SaveImage>();
  save_capture_image(*image, *world, GameOptions{}, 1700000000);
  EXPECT_EQ(std::memcmp(&image->garages, &g, sizeof g), 0);
  // The save text names the garage's slots (the save text reader reads
  // them back where the saves read slot files).
  const std::string text = save_format_text(*image);
  EXPECT_NE(text.find("(garage 3"), std::string::npos);
  auto back = std::make_unique<SaveImage>(*image);
  uint64_t before = 0, after = 0;
  world_hash_garages(before, g);
  garage_validate(c.catalogue, back->garages);
  EXPECT_EQ(std::memcmp(&back->garages, &g, sizeof g), 0);
  world_hash_garages(after, back->garages);
  EXPECT_EQ(after, before);
  EXPECT_EQ(back->garages.selected, 3);
}

}  // namespace

// The cheats page and the rules text on a fixture game and catalogue.
#include "src/settings/pcconfig_cheats.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/garage/parts_catalog.h"
#include "src/story/music.h"
#include "src/world/world.h"

namespace {

// Exercises the cheats page against a small world and parts catalogue, without any screen.
// Building a row turns the game's state into a value text and flags; changing a row steps a rule,
// and applying one performs a one-off action. The tests then look at the same StoryProgress and
// garages that those calls edit, and at the rules text made from them. The fixture owns the world
// and the catalogue, while game only points at them.
class PcConfigCheats : public ::testing::Test {
 protected:
  void SetUp() override {
    world = std::make_unique<World>();
    parts = std::make_unique<PartsCatalog>();
    parts->colours.resize(57);  // a catalogue of colours only
    game.world = world.get();
    game.parts = parts.get();
  }
  StoryProgress& story() { return world->story; }
  std::string value(int32_t row) { return pcconfig_build_cheat_item(game, row).value; }
  std::unique_ptr<World> world;
  std::unique_ptr<PartsCatalog> parts;
  PcCheatGame game;
};

TEST_F(PcConfigCheats, RowsShowTheGame) {
  story().money = 100000;
  story().day = 59;
  // The value 7 has three bits set, which the row counts as 3 of 10.
  world->garages.unlocked = 7;
  // A song counts as owned at 1 or 2, so rows 0 and 77 together give 2/78.
  story().songs[0] = 2;
  story().songs[77] = 1;
  story().songs[100] = 1;  // past the catalogue's ownable rows: not counted
  struct Case {
    int32_t row;
    const char* value;
    bool adjustable, greyed;
  } cases[] = {
      {0, "OFF", true, false},     {1, "+1,000,000 NY", false, false}, {2, "2/78", false, false},
      {3, "UNLOCK", false, false}, {4, "3/10", false, false},          {5, "TO DAY 1", false, false},
      {6, "RETAIL", true, false},  {7, "RETAIL", true, false},         {8, "x1", true, false},
      {9, "RETAIL", false, true},
  };
  for (const Case& c : cases) {
    const PcConfigItem it = pcconfig_build_cheat_item(game, c.row);
    EXPECT_EQ(it.value, c.value) << c.row;
    EXPECT_EQ(it.adjustable, c.adjustable) << c.row;
    EXPECT_EQ(it.greyed, c.greyed) << c.row;
  }
  EXPECT_EQ(pcconfig_build_cheat_item(game, 0).label, "INFINITE MONEY");
  // The row names a target day, not the stored one: a stored 0 gives DAY 2, while the 59 above
  // gave DAY 1.
  story().day = 0;
  EXPECT_EQ(value(5), "TO DAY 2");
  story().money = 99999999;
  EXPECT_TRUE(pcconfig_build_cheat_item(game, 1).greyed);
  EXPECT_TRUE(pcconfig_build_cheat_item(PcCheatGame{}, 0).label.empty());  // no game
}

TEST_F(PcConfigCheats, RulesMoveAlongTheirStepsWithoutWrapping) {
  struct Case {
    int32_t row, step;
    bool changed;
    const char* after;
  } cases[] = {
      {6, -1, false, "RETAIL"},   {6, +1, true, "1/10"}, {6, +1, true, "1/20"},  {6, +1, true, "1/100"},
      {6, +1, true, "1/200"},     {6, +1, true, "FREE"}, {6, +1, false, "FREE"}, {7, +1, true, "1/2"},
      {7, +1, true, "1/4"},       {7, +1, false, "1/4"}, {8, +1, true, "x2"},    {8, 0, false, "x2"},
      {5, +1, false, "TO DAY 2"},
  };
  // The game is not reset between cases, so each one starts from the value the one before it left;
  // reordering the table breaks the expectations.
  for (const Case& c : cases) {
    EXPECT_EQ(pcconfig_change_cheat(game, c.row, c.step), c.changed) << c.row << " " << c.after;
    EXPECT_EQ(value(c.row), c.after) << c.row;
  }
  story().tune_divisor = 7;  // another value counts as RETAIL's place
  EXPECT_TRUE(pcconfig_change_cheat(game, 6, +1));
  EXPECT_EQ(story().tune_divisor, 10);
}

// Turning the rule on replaces the 500 with the money limit. Turning it off drops "infinite money"
// from the text, but the cheated mark stays.
TEST_F(PcConfigCheats, InfiniteMoneyMarksTheGameForGood) {
  EXPECT_EQ(pcconfig_rules_text(story()), "retail");
  story().money = 500;
  EXPECT_TRUE(pcconfig_change_cheat(game, 0, +1));
  EXPECT_EQ(story().money, 99999999);
  EXPECT_EQ(pcconfig_rules_text(story()), "cheated, infinite money, tune RETAIL, shop RETAIL, money won x1");
  EXPECT_FALSE(pcconfig_apply_cheat(game, 1));  // no money to add while it is infinite
  EXPECT_TRUE(pcconfig_change_cheat(game, 0, -1));
  EXPECT_EQ(story().cheated, 1);
  EXPECT_EQ(pcconfig_rules_text(story()), "cheated, tune RETAIL, shop RETAIL, money won x1");
  // A rule changed back to retail on an honest game leaves it "retail" with the rules.
  StoryProgress honest;
  honest.shop_divisor = 2;
  EXPECT_EQ(pcconfig_rules_text(honest), "retail, tune RETAIL, shop 1/2, money won x1");
}

TEST_F(PcConfigCheats, ActionsDoTheirWorkOnceAndMarkTheGame) {
  // Only 49 below the limit, so adding 1,000,000 stops at 99999999, and a second try has nothing
  // left to add and is refused.
  story().money = 99999950;
  EXPECT_TRUE(pcconfig_apply_cheat(game, 1));
  EXPECT_EQ(story().money, 99999999);
  EXPECT_EQ(story().cheated, 1);
  EXPECT_FALSE(pcconfig_apply_cheat(game, 1));

  story().songs[3] = 2;
  EXPECT_TRUE(pcconfig_apply_cheat(game, 2));
  EXPECT_EQ(story().songs[3], 2);  // heard songs stay as they are
  EXPECT_EQ(story().songs[4], 1);
  EXPECT_EQ(value(2), "78/78");
  EXPECT_FALSE(pcconfig_apply_cheat(game, 2));

  EXPECT_TRUE(pcconfig_apply_cheat(game, 3));
  // Index 56 is the last of the fixture's 57 colours, and bit 0 marks it as owned. ALL OWNED is
  // measured against the catalogue, so missing stickers don't hold it back.
  EXPECT_EQ(world->garages.colors_owned[56] & 1, 1);
  EXPECT_EQ(world->garages.stickers_owned[0], 0);  // the catalogue has no stickers
  EXPECT_EQ(value(3), "ALL OWNED");
  EXPECT_FALSE(pcconfig_apply_cheat(game, 3));

  EXPECT_TRUE(pcconfig_apply_cheat(game, 4));
  // 1023 is ten set bits, one for each of the ten the row counts.
  EXPECT_EQ(world->garages.unlocked, 1023u);
  EXPECT_FALSE(pcconfig_apply_cheat(game, 4));

  EXPECT_FALSE(pcconfig_apply_cheat(game, 0));  // a rule row: nothing to apply
  EXPECT_FALSE(pcconfig_apply_cheat(game, 5));  // no story tables to move the day with
}

}  // namespace

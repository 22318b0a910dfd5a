// The fight's BattleData load on the fight-table packs made in memory (two
// presets, two entry points on stage 0).
#include "src/world/battle_load.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "src/world/battle_data.h"
#include "src/world/world.h"
#include "tests/tables/fight_test_packs.h"

namespace battle_load_test {

struct Load {
  fight_test::FightPacks packs;
  PackLibrary lib;
  std::unique_ptr<World> w = std::make_unique<World>();
  std::shared_ptr<BattleData> before = std::make_shared<BattleData>();
  std::shared_ptr<BattleData> out = std::make_shared<BattleData>();
  BattleLineup lineup;
  std::string error;

  Load() {
    w->battle_data = before;
    lineup.build_ids = {0, 2};
    lineup.entrants.resize(1);
    lineup.entrants[0].color = 5;
  }
  bool run() {
    packs.open(lib);
    return world_load_battle_data(out, *w, lineup, lib, error);
  }
};

TEST(BattleLoad, InstallsTheCompleteData) {
  Load l;
  ASSERT_TRUE(l.run()) << l.error;
  ASSERT_NE(l.out, nullptr);
  EXPECT_EQ(l.w->battle_data, l.out);
  EXPECT_NE(l.out, l.before);
  EXPECT_EQ(l.out->entry_points.size(), 2u);
  // The line-up's entrants follow the presets; id 2 names the entrant.
  ASSERT_EQ(l.out->entrants().size(), 3u);
  EXPECT_EQ(l.out->entrants()[2].color, 5);
  ASSERT_EQ(l.out->builds.size(), 2u);
  EXPECT_EQ(l.out->builds[1].build_id, 2);
  EXPECT_TRUE(l.out->collision.loaded);
}

TEST(BattleLoad, RefusalsLeaveTheWorld) {
  struct Case {
    const char* name;
    std::function<void(Load&)> change;
    std::string error;
  } cases[] = {
      {"no entry points", [](Load& l) { l.packs.stages.stages[0].entry_points.clear(); }, "no entry points"},
      // A lookup's text left behind by a load that succeeded is not the reason.
      {"stale text",
       [](Load& l) {
         l.packs.stages.stages[0].entry_points.clear();
         l.error = "pack core has no tables/scene_ending.sexp";
       },
       "no entry points"},
      {"no AI table", [](Load& l) { l.packs.core_tables.erase("tables/ai.sexp"); },
       "AI: pack core has no tables/ai.sexp"},
      // The stage is the story's selection: stage 3 has no pack here.
      {"selected stage", [](Load& l) { l.w->story.area_selected = 3; },
       "AI: no pack stage_3 in the plan"},
  };
  for (Case& c : cases) {
    Load l;
    c.change(l);
    const int32_t area = l.w->story.area_selected;
    EXPECT_FALSE(l.run()) << c.name;
    EXPECT_EQ(l.error, c.error) << c.name;
    EXPECT_EQ(l.out, nullptr) << c.name;
    EXPECT_EQ(l.w->battle_data, l.before) << c.name;
    EXPECT_EQ(l.w->story.area_selected, area) << c.name;
  }
}

}  // namespace battle_load_test

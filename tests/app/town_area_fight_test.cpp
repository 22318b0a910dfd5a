// The area select's entry through the run loop's tick into the fight: the
// route chooses area 0, the own machine and gate 1, and at the fight's first
// step every walking opponent stands at the place its walker handed over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "src/story/story.h"
#include "tests/app/run_harness.h"
#include "tests/fixtures/start_tables.h"
#include "tests/fixtures/whole_data_folder.h"

namespace town_area_fight_test {

struct AreaFight : ::testing::Test, run_harness::RunHarness {
  fixtures::DataFolder data{"town_area_fight_data"};

  void SetUp() override {
    make_dir("town_area_fight_");
    fixtures::write_whole_data_folder(data);
    // Any machine may enter day 0's area 0 tournament, on legs that carry
    // any load (no fixture loadout passes its rule otherwise).
    StoryTables story = fixtures::sample_story_tables();
    RosterTables roster = fixtures::sample_roster_tables();
    TournamentRule& r =
        story.rules[static_cast<size_t>(story.tournaments[static_cast<size_t>(story.days[0].tournament[0])].rule)];
    r.body_class = 7;
    r.leg_classes[0] = 8;
    r.extra = -1;
    for (PartRow& leg : roster.legs) leg.capacity.base = 1e7f;
    fixtures::write_start_tables(data, roster, story);
    std::string error;
    ASSERT_TRUE(packs.open(data.root, (dir / "cache").string(), error)) << error;
    state.options.data_dir = data.root;
    state.options.state = 3;
    state.options.route = (dir / "area.route").string();
    std::ofstream(state.options.route) << "3 70 a\n3 20 a\n3 10 right\n3 5 a\n";
    watch_asked_reports();
    start_framework();
    setenv("KESTRELGRIND_DEV_BUILDS", "1", 1);
  }
  void TearDown() override {
    unsetenv("KESTRELGRIND_DEV_BUILDS");
    stop();
  }
};

TEST_F(AreaFight, WalkingOpponentsStartWhereTheirWalkersWereHeaded) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(run_setup(ctx), 0) << ctx.error;
  World& w = state.world;
  int ticks = 0;
  for (; ticks < 4000 && !ctx.battle.active; ++ticks) {
    state.time_accumulator = kFixedStep;
    ctx.tick_fixed_steps();
  }
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ctx.battle.active) << out;
  EXPECT_NE(out.find("area select: tournament "), std::string::npos) << out;
  EXPECT_NE(out.find(" area 0 gate 1 entry"), std::string::npos) << out;
  EXPECT_EQ(w.battle_state.seat_entry_point[0], 1);
  const RumbleContext& c = w.rumble[0];
  int walkers = 0;
  for (int a = 1; a < c.entrants && a < 6; ++a) {
    const RosterEntry& e = c.roster[a];
    if (e.player != -1 || (e.start_x == 0 && e.start_y == 0 && e.start_z == 0)) continue;
    ++walkers;
    const Fighter& f = w.fighters[a];
    EXPECT_EQ(f.pos.x, e.start_x) << a;
    EXPECT_EQ(f.pos.z, e.start_z) << a;
    // The tick that starts the fight also runs its first step, in which the
    // machine settles a little onto the ground.
    EXPECT_NEAR(f.pos.y, e.start_y, 65536 / 16) << a;
  }
  EXPECT_GT(walkers, 0);
}

}  // namespace town_area_fight_test

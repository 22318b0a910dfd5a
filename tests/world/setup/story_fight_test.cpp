// Story fight set-up and entrant placement on a hand-made fight.
#include "src/world/setup/story_fight.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "src/tables/roster_tables.h"
#include "src/world/random_table_internal.h"
#include "src/world/stage_props.h"
#include "src/world/world.h"

namespace story_fight_test {

// Each test starts from a fresh Fight, whose constructor lays out by hand a rumble of three
// entrants, three entry points and five opponent rows. A test then changes a few fields and calls
// setup(), or drives world_setup_story_fight or world_place_entrant itself, and reads the
// fighters, slots and stage back from the World. Changes must come before the call they are meant
// to affect, since placement consumes some of this state.
constexpr Fixed kOne = 0x10000;

struct Fight {
  RosterTables roster;
  StageProps props;
  std::unique_ptr<World> w = std::make_unique<World>();
  std::shared_ptr<BattleData> data = std::make_shared<BattleData>();
  FightSetupRequest r;
  std::vector<int> loaded;  // slots handed to the build loader

  Fight() {
    roster.loadouts.resize(10);
    roster.opponents.resize(5);
    // Row i gets loadout 20 + i, so a build id names its row: entrant 2 holds opponent 1 and must
    // show up with build 21.
    for (int i = 0; i < 5; ++i) roster.opponents[size_t(i)].loadout = 20 + i;
    // Each entry point is x, y, z and heading. All three differ in z and heading, so a position or
    // target read back tells which one was used.
    data->entry_points = {{kOne, 0, 2 * kOne, 0x1000}, {-kOne, 0, 0, 0x2000}, {0, 0, 5 * kOne, 0x3000}};
    w->battle_data = data;
    w->story.area_selected = 0;
    RumbleContext& R = w->rumble[0];
    R.entrants = 3;
    // In these rosters -2 is an empty place, 0 the player and -1 a computer entrant. Everything
    // starts empty, then the six places are filled below.
    for (RosterEntry& e : R.roster) e.player = -2;
    R.roster[0].player = 0;
    // All five computer places are filled although entrants is 3, so the entrant count alone
    // decides who is placed. The value comes back as kill_points, 20 for entrant 2.
    for (int k = 1; k < 6; ++k) {
      R.roster[k].player = -1;
      R.roster[k].ticket.opponent = k - 1;
      R.roster[k].value = 10 * k;
    }
  }
  RosterEntry& entrant(int k) { return w->rumble[0].roster[k]; }
  BattleSlot& slot(int k) { return w->battle_state.slots[k]; }
  bool setup(std::string& error) {
    return world_setup_story_fight(
        *w, r, roster, &props,
        [&](int s, int32_t, std::string&) {
          // Records the slot and accepts it. The list is not cleared between calls, so a second
          // set-up on the same Fight would append to it.
          loaded.push_back(s);
          return true;
        },
        error);
  }
  // A fatal gtest assertion needs a void function, hence this overload. A failure here returns
  // from setup() only; the calling test carries on with its own checks.
  void setup() {
    std::string error;
    ASSERT_TRUE(setup(error)) << error;
  }
};

TEST(StoryFight, EntrantCountsAndEmptyPlaces) {
  struct Case {
    int32_t entrants;
    bool empty_zero;
    std::vector<int> active, loaded;
  } cases[] = {
      {3, false, {1, 1, 1, 0, 0, 0}, {1, 2}},
      {1, false, {1, 0, 0, 0, 0, 0}, {}},
      {7, false, {1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5}},
      {3, true, {0, 1, 1, 0, 0, 0}, {1, 2}},  // nobody in slot 0, the rest still placed
  };
  // Seven entrants still fill only six places, and slot 0 is absent from the loaded list even when
  // it is active.
  for (const Case& c : cases) {
    Fight f;
    f.w->rumble[0].entrants = c.entrants;
    if (c.empty_zero) f.entrant(0).player = -2;
    f.setup();
    std::vector<int> active;
    for (const Fighter& fi : f.w->fighters) active.push_back(fi.active);
    EXPECT_EQ(active, c.active) << c.entrants;
    EXPECT_EQ(f.loaded, c.loaded) << c.entrants;  // never slot 0
    if (c.entrants == 3 && !c.empty_zero) {
      EXPECT_EQ(f.slot(0).build_id, 10);  // the player's own build n
      EXPECT_EQ(f.slot(2).build_id, 21);  // opponent row 1's loadout
      EXPECT_EQ(f.w->fighters[2].combat.kill_points, 20);
      EXPECT_EQ(f.w->fighters[2].seat, -1);
      EXPECT_EQ(f.w->battle_state.human_count, 1);
      EXPECT_EQ(f.w->stage.present, 1);
    }
  }
}

// The loader takes slot 1 and refuses slot 2, whose build is 20 + 1 = 21. Slot 1 stays active
// after the failure, so a refused set-up leaves the world partly changed.
TEST(StoryFight, RefusedBuildStopsBeforeTheStage) {
  Fight f;
  std::string error;
  EXPECT_FALSE(world_setup_story_fight(
      *f.w, f.r, f.roster, &f.props,
      [](int s, int32_t id, std::string& e) {
        if (s < 2) return true;
        e = "no model for " + std::to_string(id);
        return false;
      },
      error));
  EXPECT_EQ(error, "no model for 21");
  EXPECT_EQ(f.w->fighters[1].active, 1);
  EXPECT_EQ(f.w->fighters[2].active, 0);
  EXPECT_EQ(f.w->stage.present, 0);
}

// A test fight leaves the earlier result alone. Otherwise the prize is cleared, the rental flag
// survives, and tournament_won_before is taken from tournament_won at the index in lineup[0], here
// 3.
TEST(StoryFight, TestFightKeepsTheResult) {
  Fight f;
  BattleResult& res = f.w->battle_state.result;
  res.prize = 1234;
  res.tournament_won_before = 1;
  f.w->story.lineup[0] = 3;
  f.r.test = 1;
  f.setup();
  EXPECT_EQ(res.prize, 1234);
  EXPECT_EQ(res.tournament_won_before, 1);
  EXPECT_EQ(f.w->battle_phase, 1);
  EXPECT_EQ(f.w->battle_state.mode, 3);

  Fight g;
  g.w->battle_state.result.prize = 1234;
  g.w->battle_state.result.rental = 1;
  g.w->story.lineup[0] = 3;
  g.w->story.tournament_won[3] = 1;
  g.r.phase = 0;
  g.setup();
  EXPECT_EQ(g.w->battle_state.result.prize, 0);
  EXPECT_EQ(g.w->battle_state.result.rental, 1);
  EXPECT_EQ(g.w->battle_state.result.tournament_won_before, 1);
}

// With three entry points, seat value 9 is out of range. Entry point 0 supplies the position,
// target and heading, but scene_arg still holds the raw 9, so code reading it can't use it as an
// index unchecked.
TEST(StoryFight, EntryWalkAndOutOfRangeSeatEntryPoint) {
  Fight f;
  f.w->battle_state.seat_entry_point[0] = 9;  // kept by the reset
  f.setup();
  const Fighter& p = f.w->fighters[0];
  EXPECT_EQ(p.pos.x, kOne);  // entry point 0 stands in
  EXPECT_EQ(p.heading, 0x1000u);
  EXPECT_EQ(f.slot(0).scene, 1);
  EXPECT_EQ(f.slot(0).scene_phase, 0);
  EXPECT_EQ(f.slot(0).scene_arg, 9);
  EXPECT_EQ(f.slot(0).timer, 0x21C0000);
  EXPECT_EQ(f.slot(0).entry_wait, 0x780000);
  EXPECT_EQ(p.combat.immune, 0x12C0000);
  EXPECT_EQ(f.slot(0).target.z, 2 * kOne);
  EXPECT_EQ(f.slot(0).target_facing, 0x1000u);
  EXPECT_EQ(p.control_options, 3u);  // the standard controls
  // Computer entrants in a story fight draw a random entry point.
  EXPECT_EQ(f.slot(1).scene, 1);
  // Only the lower bound is checked because the point is drawn, unlike slot 0's fixed value.
  EXPECT_GE(f.slot(1).scene_arg, 0);
}

TEST(StoryFight, StartPositionIsUsedOnce) {
  Fight f;
  RosterEntry& e = f.entrant(1);
  e.start_set = 1;
  e.start_x = 7 * kOne;
  e.start_z = -kOne;
  f.setup();
  EXPECT_EQ(f.w->fighters[1].pos.x, 7 * kOne);
  EXPECT_EQ(f.slot(1).scene, 0);  // no entry walk
  EXPECT_EQ(f.slot(1).scene_phase, 1);
  EXPECT_EQ(e.start_set, 0);
  // Set-up has cleared start_set, so placing the same entrant again ignores start_x and start_z
  // and gives it the entry walk.
  world_place_entrant(*f.w, 1);
  EXPECT_EQ(f.slot(1).scene, 1);
}

TEST(StoryFight, FreePlayLessonSets) {
  struct Case {
    int32_t lesson;
    int32_t scene, phase;
  } cases[] = {{1, 35, 0}, {2, 42, 0}, {0, 24, 0}, {7, 24, 0}, {3, 1, 0}};
  // Sets 1 and 2 have scenes of their own, while 0 and 7 share scene 24. Set 3 gets scene 1, the
  // ordinary entry walk, and is the case whose flags mask is left full.
  for (const Case& c : cases) {
    Fight f;
    f.w->battle_state.lesson_set = c.lesson;
    f.r.front_state = 42;
    f.r.phase = 1;
    f.setup();
    EXPECT_EQ(f.slot(0).scene, c.scene) << c.lesson;
    EXPECT_EQ(f.slot(0).scene_phase, c.phase) << c.lesson;
    EXPECT_EQ(f.w->fighters[0].input_locks_on, 1);
    EXPECT_EQ(f.w->stage.setup.no_craft, 1);
    EXPECT_EQ(f.w->stage.setup.no_supplies, 1);
    if (c.lesson == 3)
      EXPECT_EQ(f.w->fighters[0].flags_mask, 0xFFFFFFFFu);
    else
      EXPECT_EQ(f.w->fighters[0].pos.x, 0);  // no entry point
    // Computer entrants in free play: entry point a mod c, held for the AI.
    EXPECT_EQ(f.slot(2).scene_arg, c.lesson == 2 ? 0 : 2) << c.lesson;
    // This mask has bits 6 to 13 cleared and the rest set.
    EXPECT_EQ(f.w->fighters[2].flags_mask, 0xFFFFC03Fu);
    EXPECT_EQ(f.slot(2).ai_hold, 1);
    EXPECT_EQ(f.w->fighters[2].combat.immune, 0);
  }
}

// With carry_valid set, phase 3 takes the player's durability and broken parts from the story's
// carry record. The values 321 and part 2 are there to be recognised afterwards.
TEST(StoryFight, EndingPhaseCarriesTheRecord) {
  Fight f;
  f.r.phase = 3;
  StoryCarry& carry = f.w->story.carry;
  carry.carry_valid = 1;
  carry.carry_durability = 321;
  carry.carry_broken[2] = 1;
  f.setup();
  EXPECT_EQ(f.slot(0).scene, 8);
  EXPECT_EQ(f.slot(0).scene_phase, 0);
  EXPECT_EQ(f.w->battle_state.letterbox, 1);
  EXPECT_EQ(f.w->fighters[0].combat.durability, 321);
  EXPECT_EQ(f.w->fighters[0].combat.part_broken[2], 1);
}

// Route nodes of the given kinds, node i at x = i.
void set_routes(Fight& f, std::initializer_list<int32_t> kinds) {
  // Replaces the whole list. The World shares this BattleData, so it sees the new nodes at once,
  // and since x equals the index, a fighter's x names the node it was placed on.
  f.data->ai.routes.assign(kinds.size(), RouteNode{});
  size_t i = 0;
  for (int32_t k : kinds) {
    f.data->ai.routes[i].kind = k;
    f.data->ai.routes[i].points = {{static_cast<Fixed>(i) * kOne, 0, 0}};
    ++i;
  }
}

TEST(StoryFight, RouteNodesSkipTheNoSpawnKinds) {
  Fight f;
  // Phase 1 places computer entrants on route nodes instead of entry points, so no set-up is
  // needed first. Kinds 0 and 6 are passed over and kind 3 at node 2 is taken.
  f.w->battle_phase = 1;
  set_routes(f, {0, 6, 3, 1});
  world_place_entrant(*f.w, 1);
  EXPECT_EQ(f.w->fighters[1].pos.x, 2 * kOne);  // the empty table draws 0: nodes 0 and 1 skipped
  EXPECT_EQ(f.slot(1).scene, 0);
  for (RouteNode& n : f.data->ai.routes) n.kind = 7;
  world_place_entrant(*f.w, 1);
  EXPECT_EQ(f.w->fighters[1].pos.x, 0);  // all skipped: back at the start node
}

// The table is data: a negative value must not start the walk before the
// first node; its remainder falls back to node 0.
TEST(StoryFight, NegativeDrawStartsRouteWalkAtNodeZero) {
  Fight f;
  f.w->battle_phase = 1;
  set_routes(f, {0, 3, 3, 3});
  f.w->random = 0;
  // With random at 0 the next draw reads entry 1. The table is global, so the old value is put
  // back straight after the call, before later tests can draw from it.
  const int32_t kept = g_sim_random_table[1];
  g_sim_random_table[1] = -7;  // -7 % 4 is -3
  world_place_entrant(*f.w, 1);
  g_sim_random_table[1] = kept;
  EXPECT_EQ(f.w->fighters[1].pos.x, kOne);  // from node 0 (not -3) to the first spawn kind
}

TEST(StoryFight, DevDurability) {
  Fight f;
  // The variable is read at each set-up. A number too large is held at INT32_MAX, and text without
  // a number gives 1.
  setenv("KESTRELGRIND_DEV_DURABILITY", "99999999999", 1);
  f.setup();
  EXPECT_EQ(f.w->fighters[0].combat.durability, INT32_MAX);
  setenv("KESTRELGRIND_DEV_DURABILITY", "abc", 1);
  f.setup();
  EXPECT_EQ(f.w->fighters[0].combat.durability, 1);
  // The environment belongs to the whole process; left set, it could upset the durability checks
  // of other tests.
  unsetenv("KESTRELGRIND_DEV_DURABILITY");
}

TEST(StoryFight, KeepPlayerView) {
  Fight f;
  f.setup();
  f.w->fighters[0].camera.camera_type = 4;
  world_keep_player_view_setting(*f.w);
  EXPECT_EQ(f.w->profile.camera_view, 4);
  // In phase 2 the call must not store the camera, so the profile keeps 4 although the camera now
  // says 2.
  f.w->battle_phase = 2;
  f.w->fighters[0].camera.camera_type = 2;
  world_keep_player_view_setting(*f.w);
  EXPECT_EQ(f.w->profile.camera_view, 4);
}

}  // namespace story_fight_test

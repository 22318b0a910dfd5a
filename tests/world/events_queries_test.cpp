// The event queues and the World queries.
#include <gtest/gtest.h>

#include <memory>

#include "src/tables/tables.h"
#include "src/world/ai/ai_driver.h"
#include "src/world/events.h"
#include "src/world/queries.h"
#include "src/world/world.h"

// Pushes n = 0 to 128, one more than the queue holds. A full queue refuses the newcomer instead of
// overwriting the oldest, so the count stops at 128 and the last slot keeps n = 127. The step is
// read from the World at push time, not passed in.
TEST(WorldEvents, CombatQueueKeeps128AStep) {
  auto w = std::make_unique<World>();
  w->step = 41;
  for (int n = 0; n < 129; ++n)
    world_push_combat_event(*w, kEventHit, n % 6, n, FixedVec3{1, 2, 3}, 7, FixedVec3{4, 5, 6}, 8, 9);
  EXPECT_EQ(w->combat.event_count, 128);
  const CombatEvent& e = w->combat.events[127];
  EXPECT_EQ(e.kind, kEventHit);
  EXPECT_EQ(e.step, 41);
  EXPECT_EQ(e.value, 127) << "the 129th was dropped";
  EXPECT_EQ(e.effect, 7);
  EXPECT_EQ(e.pos.z, 3);
  EXPECT_EQ(e.dir.x, 4);
  EXPECT_EQ(e.extra_b, 9);
  EXPECT_EQ(e.gap_01[0], 0);
}

// The push is given w->stage and not the World, so it cannot see that the step is 5 and the
// event's step stays 0. Of n = 0 to 64 the last is dropped, which leaves n = 63 in slot 63.
TEST(WorldEvents, StageQueueKeeps64WithStepZero) {
  auto w = std::make_unique<World>();
  w->step = 5;
  for (int n = 0; n < 65; ++n) world_push_stage_event(w->stage, kStageGetItem, FixedVec3{n, 0, 0}, 2, n, 1);
  EXPECT_EQ(w->stage.event_count, 64);
  EXPECT_EQ(w->stage.events[63].step, 0) << "the step stamps it at its end";
  EXPECT_EQ(w->stage.events[63].b, 63);
  EXPECT_EQ(w->stage.events[63].zero[1], 0);
}

// One fighter is changed bit by bit, and later blocks build on values that earlier ones left
// behind, so moving a block can change what it proves.
TEST(WorldQueries, FighterAndWeaponAccessors) {
  auto w = std::make_unique<World>();
  Fighter& f = w->fighters[2];
  f.combat.durability = 70;
  f.combat.durability_max = 90;
  // The current durability is hidden while the fighter is inactive; the maximum is returned either
  // way.
  EXPECT_EQ(world_fighter_durability(*w, 2), 0) << "inactive";
  EXPECT_EQ(world_fighter_durability_max(*w, 2), 90);
  EXPECT_EQ(world_fighter_alive(*w, 2), 0);
  f.active = 1;
  EXPECT_EQ(world_fighter_durability(*w, 2), 70);
  EXPECT_NE(world_fighter_alive(*w, 2), 0);

  WeaponSlot& s = f.combat.weapons[1];
  s.ammo = 0x50000;
  s.range_min = 0x10000;
  s.range_max = 0x200000;
  // No check below expects -1, so a reach call that left its outputs unwritten would show.
  Fixed lo = -1, hi = -1;
  // 2 is non-zero but not 1, which is what tells the two usable conditions apart.
  s.usable = 2;
  EXPECT_EQ(world_weapon_ammo(*w, 2, 1), 0) << "ammo needs usable exactly 1";
  world_weapon_reach(*w, 2, 1, lo, hi);
  EXPECT_EQ(lo, 0x10000) << "reach needs usable non-zero";
  EXPECT_EQ(hi, 0x200000);
  s.usable = 1;
  EXPECT_EQ(world_weapon_ammo(*w, 2, 1), 0x50000);
  // The debug reach replaces the maximum and leaves the slot's own minimum alone.
  w->debug_weapon_reach = 0x990000;
  world_weapon_reach(*w, 2, 1, lo, hi);
  EXPECT_EQ(lo, 0x10000);
  EXPECT_EQ(hi, 0x990000);
  // The debug reach is still set here, yet an unusable weapon reports 0 for both ends.
  s.usable = 0;
  world_weapon_reach(*w, 2, 1, lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);

  f.combat.triggers[3].raising = 1;
  EXPECT_EQ(world_fighter_weapon_raising(*w, 2, 3), 1);
  world_fighter_clear_raising(*w, 2);
  EXPECT_EQ(world_fighter_weapon_raising(*w, 2, 3), 0);

  // The age of a hit is 100 - at: ages 0 to 2 count as recent, age 3 (step 97) does not, and -100
  // gives an age of 200.
  w->step = 100;
  struct Hit {
    int64_t at;
    bool recent;
  } hits[] = {{100, true}, {99, true}, {98, true}, {97, false}, {-100, false}};
  for (const Hit& h : hits) {
    f.combat.last_hit_step[4] = h.at;
    EXPECT_EQ(world_fighter_hit_recently(*w, 2, 4), h.recent) << h.at;
  }

  for (int state = 0; state <= 11; ++state) {
    f.camo.camo_state = state;
    EXPECT_EQ(world_fighter_camo_active(*w, 2), state >= 1 && state <= 4) << state;
  }
  // -0x18000 is -1.5 in 16.16. A plain right shift by 16 would round down to -2, so the conversion
  // has to truncate.
  f.camo.camo_capacity = -0x18000;
  EXPECT_EQ(world_fighter_camo_whole(*w, 2), -1) << "truncated toward zero";
  f.combat.lock_box_a[0] = 11;
  f.combat.lock_box_a[1] = 12;
  world_fighter_lock_box(*w, 2, lo, hi);
  EXPECT_EQ(lo, 11);
  EXPECT_EQ(hi, 12);
}

// Flag n is bit n % 32 of word n / 32: 159 is bit 31 of word 4, and 1 is bit 1 of word 0. The
// largest id lies far beyond the array and must read false without being looked up.
TEST(WorldQueries, StoryStateFlags) {
  StoryProgress story;
  story.events_done[4] = 0x80000000u;
  story.events_done[0] = 0x2u;
  EXPECT_TRUE(world_story_state_flag(story, 159));
  EXPECT_FALSE(world_story_state_flag(story, 160));
  EXPECT_TRUE(world_story_state_flag(story, 1));
  EXPECT_FALSE(world_story_state_flag(story, 0));
  EXPECT_FALSE(world_story_state_flag(story, 0xFFFFFFFFu));
}

TEST(WorldQueries, TournamentClass) {
  auto w = std::make_unique<World>();
  StoryTables tables;
  tables.tournaments.resize(kTournamentRows);
  w->story.area_selected = 5;  // slot 2
  w->story.lineup[2] = 12;
  // 22 has a class of its own (1, in the table below), so the first -1 can come only from the
  // missing tables.
  tables.tournaments[12].rule = 22;
  EXPECT_EQ(world_tournament_class(*w), -1) << "no story tables";
  w->story_tables = &tables;
  struct Case {
    int32_t rule, cls;
  } cases[] = {{-1, -1}, {0, 6}, {1, 2}, {4, 5}, {5, 8}, {21, 8}, {22, 1}, {23, 0}, {24, 7}, {30, 8}};
  // Rewrites the same row each time, since the lookup goes from area to slot to lineup entry to
  // row. Rules 5, 21 and 30 land in class 8, and a negative rule gives -1.
  for (const Case& c : cases) {
    tables.tournaments[12].rule = c.rule;
    EXPECT_EQ(world_tournament_class(*w), c.cls) << c.rule;
  }
  w->story.lineup[2] = 56;
  EXPECT_EQ(world_tournament_class(*w), -1) << "a tournament outside 0..55 has no kind";
  w->story.area_selected = 8;  // slot 4
  EXPECT_EQ(world_tournament_class(*w), -1);
  // -3 / 2 truncates to -1 in C++. Area -1 would give slot 0 and never reach the negative case.
  w->story.area_selected = -3;  // slot -1
  EXPECT_EQ(world_tournament_class(*w), -1);
}

// The area comes from saves and the viewer's --stage: outside 0..7 it reads
// context 0 instead of indexing past the four contexts.
TEST(WorldQueries, RumbleEntrantStaysInsideTheContexts) {
  auto w = std::make_unique<World>();
  // Tags entry 3 of each context with its own level, 10 to 13, so the level read back names the
  // context that was used.
  for (int k = 0; k < 4; ++k) w->rumble[k].roster[3].level = static_cast<int16_t>(10 + k);
  struct Case {
    int32_t area, context;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {7, 3}, {8, 0}, {-1, 0}, {-8, 0}, {100, 0}, {INT32_MIN, 0}};
  for (const Case& c : cases) {
    w->story.area_selected = c.area;
    EXPECT_EQ(world_rumble_entrant(*w, 3).level, 10 + c.context) << c.area;
    // Compares addresses: both accessors must return the same stored entrant, not a copy.
    EXPECT_EQ(&world_rumble_entrant_view(*w, 3), &world_rumble_entrant(*w, 3));
  }
  // Area 6 selects context 3. The fighter has index 1 but slot 3, so level 13 shows that the
  // roster is searched by slot.
  w->story.area_selected = 6;
  w->fighters[1].slot = 3;
  EXPECT_EQ(fighter_rumble_entrant(*w, w->fighters[1]).level, 13);
}

TEST(WorldQueries, Crates) {
  auto w = std::make_unique<World>();
  w->stage.crates[2].pos = FixedVec3{1, 2, 3};
  w->stage.crates[2].state = 4;
  w->stage.crates[2].kind = 9;
  FixedVec3 p;
  world_crate_pos(p, *w, 2);
  EXPECT_EQ(p.y, 2);
  EXPECT_EQ(world_crate_state(*w, 2), 4);
  EXPECT_EQ(world_crate_kind(*w, 2), 9);
  FixedVec3 t;
  w->fighters[0].combat.target_point = FixedVec3{7, 8, 9};
  fighter_target_point(t, w->fighters[0]);
  EXPECT_EQ(t.z, 9);
}

TEST(WorldQueries, AiContextNamesTheFightersOwnRecords) {
  auto w = std::make_unique<World>();
  // The context holds pointers into the World, so it must not outlive it.
  AiContext c = sim_ai_context(*w, 4);
  EXPECT_EQ(c.world, w.get());
  EXPECT_EQ(c.index, 4);
  EXPECT_EQ(c.fighter, &w->fighters[4]);
  EXPECT_EQ(c.ai, &w->ai[4]);
  EXPECT_EQ(c.hud, &w->huds[4]);
}

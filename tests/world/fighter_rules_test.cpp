// Fighter separation, and the crates, lock warning and exit door rules of
// the fight step.
#include <gtest/gtest.h>

#include <memory>

#include "src/world/fighter_rules.h"
#include "src/world/part_tables.h"
#include "src/world/separation.h"
#include "src/world/world.h"
#include "tests/world/venue_day.h"

namespace {

// Converts to 16.16, rounding halves away from zero: the cast truncates, so the half is added with
// the sign of v. F(0.6) is 39321.6 before rounding and becomes 39322.
constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536 + (v < 0 ? -0.5 : 0.5)); }

// Sets up the first fighters as active, undamaged and with radius 0.5, all at the origin until a
// test moves them. Slot equals index, so records looked up by slot match the fighter's index.
std::unique_ptr<World> world_with(int fighters) {
  auto w = std::make_unique<World>();
  w->battle_data = std::make_shared<BattleData>();
  for (int i = 0; i < fighters; ++i) {
    Fighter& f = w->fighters[i];
    f.active = 1;
    f.slot = i;
    f.radius = F(0.5);
    f.combat.durability = f.combat.durability_max = 1000;
  }
  return w;
}

// Fighter 0 (i) stays at the origin and fighter 1 (k) is moved. The radii add up to 1.0, so "on
// its head", 0.75 apart, overlaps by 0.25 and each takes 0.125. A destroyed fighter is not pushed
// and the other takes the whole overlap; with both destroyed, k takes it. At the same place there
// is no direction to push along, so the x axis is used.
TEST(Separation, OverlapsAndShares) {
  struct Case {
    const char* what;
    FixedVec3 pos_k;
    int32_t dur_i, dur_k;
    FixedVec3 push_i, push_k;
  } cases[] = {
      {"touching", {F(1), 0, 0}, 1, 1, {}, {}},
      {"same place", {}, 1, 1, {16384, 0, 0}, {-16384, 0, 0}},  // i toward +x
      // The whole 0.5 overlap, clamped to half the radius.
      {"i destroyed", {F(0.5), 0, 0}, 0, 1, {}, {F(0.25), 0, 0}},
      {"both destroyed", {F(0.5), 0, 0}, 0, 0, {}, {F(0.25), 0, 0}},
      {"k destroyed", {F(0.5), 0, 0}, 1, 0, {-F(0.25), 0, 0}, {}},
      {"on its head", {0, -F(0.75), 0}, 1, 1, {0, F(0.125), 0}, {0, -F(0.125), 0}},
  };
  for (const Case& c : cases) {
    auto w = world_with(2);
    w->fighters[1].pos = c.pos_k;
    w->fighters[0].combat.durability = c.dur_i;
    w->fighters[1].combat.durability = c.dur_k;
    sim_separate_fighters(*w);
    const FixedVec3& a = w->fighters[0].push;
    const FixedVec3& b = w->fighters[1].push;
    EXPECT_EQ(a.x, c.push_i.x) << c.what;
    EXPECT_EQ(a.y, c.push_i.y) << c.what;
    EXPECT_EQ(b.x, c.push_k.x) << c.what;
    EXPECT_EQ(b.y, c.push_k.y) << c.what;
  }
}

// Fighter 0 overlaps two neighbours by 0.4 each and takes half of both: (-0.2, -0.2) has length
// 0.283, over the limit of 0.25. Clamping each share on its own would leave the sum too long.
TEST(Separation, PushesAddUpThenClampAndInactiveFightersStayOut) {
  auto w = world_with(3);
  w->fighters[1].pos = {F(0.6), 0, 0};
  w->fighters[2].pos = {0, 0, F(0.6)};
  w->fighters[3].pos = {F(0.1), 0, 0};  // inactive, overlapping
  w->fighters[3].radius = F(0.5);
  // Marker values: an inactive fighter's push must not even be reset.
  w->fighters[3].push = {7, 8, 9};
  sim_separate_fighters(*w);
  const FixedVec3& p = w->fighters[0].push;
  // 0.2 away from each, both shares summed, then limited to 0.25.
  EXPECT_LT(p.x, 0);
  EXPECT_LT(p.z, 0);
  const int64_t len2 = int64_t{p.x} * p.x + int64_t{p.z} * p.z;
  // Compares squared lengths. One raw unit of error in the length changes its square by about
  // twice the length, hence the tolerance of 2 * F(0.25).
  EXPECT_NEAR(static_cast<double>(len2), static_cast<double>(F(0.25)) * F(0.25), 2.0 * F(0.25));
  EXPECT_EQ(w->fighters[3].push.x, 7);
  EXPECT_EQ(w->fighters[3].push.z, 9);
}

// ---- crates ----

struct Rules : ::testing::Test {
  std::unique_ptr<World> w = world_with(2);
  WeaponRow gun, laser;
  // Refers into w, so w has to stay declared above it: members are initialised in declaration
  // order.
  Fighter& f = w->fighters[0];
  void SetUp() override {
    laser.behavior = 5;
    f.seat = 0;
    for (int k = 0; k < 4; ++k) {
      WeaponSlot& s = f.combat.weapons[k];
      s.slot = k;
      s.fitted = 1;
      s.weapon = k == 1 ? &laser : &gun;
      s.resource = 20;
      // resource counts whole rounds while ammo is 16.16, so 20 << 16 means full.
      s.ammo = 20 << 16;
    }
  }
  // Puts one crate of the given kind in entry 1 and applies it at once. Applying resets the entry
  // to -1, so each call must write the kind again.
  void collect(int32_t kind) {
    f.crate_kinds[1] = kind;
    f.crate_positions[1] = {F(3), 0, 0};
    fighter_apply_crates(*w, f);
  }
};

TEST_F(Rules, ScoreCratesOnlyForTheLiving) {
  collect(2);
  EXPECT_EQ(f.combat.score, 1000);
  ASSERT_EQ(w->stage.event_count, 2);
  EXPECT_EQ(w->stage.events[0].kind, kStageGetItem);
  EXPECT_EQ(w->stage.events[0].b, 2);
  EXPECT_EQ(w->stage.events[0].pos.x, F(3));
  EXPECT_EQ(w->stage.events[1].kind, kStagePlayCue);
  EXPECT_EQ(f.crate_kinds[1], -1);

  // Only alive is cleared; durability is still 1000. The crate is still used up and reported, but
  // gives neither score nor cue.
  w->stage.event_count = 0;
  f.combat.alive = 0;
  collect(3);
  EXPECT_EQ(f.combat.score, 1000);
  EXPECT_EQ(w->stage.event_count, 1);  // the get-item event, no cue
  EXPECT_EQ(f.crate_kinds[1], -1);
}

// Kind 6 restores 500 with role 0 and 250 with role 2. From 900 the 500 is cut to 100 by the
// maximum of 1000.
TEST_F(Rules, RepairByTicket) {
  struct Case {
    int32_t role, durability, healed;
    uint64_t chatter;
  } cases[] = {
      {0, 100, 600, 0x20000000}, {2, 100, 350, 0x20000000}, {0, 900, 1000, 0x20000000},  // never past the maximum
  };
  for (const Case& c : cases) {
    // The fighter's slot is 0, so its ticket is the one in roster entry 0.
    w->rumble[0].roster[0].ticket.role = c.role;
    f.combat.durability = c.durability;
    f.chatter_events = 0;
    collect(6);
    EXPECT_EQ(f.combat.durability, c.healed) << c.role;
    EXPECT_EQ(f.chatter_events, c.chatter) << c.role;
  }
  f.combat.durability = 10;
  f.chatter_events = 0;
  w->rumble[0].roster[0].ticket.role = 0;
  // Kind 4 restores 100 here. The result is below 250, so this chatter bit is raised in place of
  // the usual repair one.
  collect(4);  // 110 of 1,000: still below a quarter
  EXPECT_EQ(f.chatter_events, 0x800u);
}

TEST_F(Rules, AmmunitionRefillsACandidateOrDrawsNothing) {
  // w->random goes up by one per draw, so comparing it with the earlier value counts the draws.
  const int32_t before = w->random;
  f.combat.ammo_fraction = 0x7FFF;
  collect(9);
  EXPECT_EQ(w->random, before);  // every weapon full: no draw
  EXPECT_EQ(w->combat.event_count, 0);
  EXPECT_EQ(f.chatter_events, 0x80000u);

  // With a single candidate the choice of weapon does not depend on the number drawn, yet one draw
  // is still made. The 6 rounds added to 2 give 8.
  f.combat.weapons[3].ammo = 2 << 16;  // the only candidate (slot 1 is a laser)
  f.combat.weapons[1].ammo = 0;
  f.combat.ammo_fraction = 0xFFFF;
  f.chatter_events = 0;
  collect(7);
  EXPECT_EQ(w->random, before + 1);
  EXPECT_EQ(f.combat.weapons[3].ammo, 8 << 16);  // 3 tenths of 20
  ASSERT_EQ(w->combat.event_count, 1);
  EXPECT_EQ(w->combat.events[0].kind, kEventRefill);
  EXPECT_EQ(w->combat.events[0].value, 3);
  EXPECT_EQ(f.chatter_events, 0x40000000u);
}

// ---- lock warning ----

TEST_F(Rules, LockWarningBlinks20On2Off) {
  w->huds[0].locking_me[1] = 1;
  std::vector<std::pair<int64_t, int32_t>> seen;
  // The world's own step is the loop variable because the warning reads its timing from it. The
  // queue count is cleared each time so that an event can be matched to the step that pushed it.
  for (w->step = 0; w->step < 80; ++w->step) {
    w->combat.event_count = 0;
    fighter_lock_warning_step(*w, f);
    if (w->combat.event_count) seen.push_back({w->step, w->combat.events[0].value});
  }
  // The constructed countdown: the first warning comes on the tenth even step.
  const std::vector<std::pair<int64_t, int32_t>> want{{18, 1}, {38, 0}, {40, 1}, {60, 0}, {62, 1}};
  EXPECT_EQ(seen, want);
  // Clearing event_count does not erase the slots, so slot 0 still holds the last warning, pushed
  // at step 62.
  EXPECT_EQ(w->combat.events[0].kind, kEventLockWarning);

  // The lock ends while on: it stays on until the countdown runs out.
  w->huds[0].locking_me[1] = 0;
  int64_t off = -1;
  // The warning came on at step 62, so its 20 steps end at 82 although the lock was dropped at 80.
  // The bound of 120 ends the loop if no event comes, leaving off at -1.
  for (; w->step < 120 && off < 0; ++w->step) {
    w->combat.event_count = 0;
    fighter_lock_warning_step(*w, f);
    if (w->combat.event_count) off = w->step;
  }
  EXPECT_EQ(off, 82);

  Fighter& ai = w->fighters[1];
  // A fighter without a seat gets no warning: after 40 steps under lock its countdown is still at
  // the constructed 9.
  ai.seat = -1;
  w->huds[1].locking_me[0] = 1;
  for (w->step = 0; w->step < 40; ++w->step) fighter_lock_warning_step(*w, ai);
  EXPECT_EQ(w->lock_warnings[1].countdown, 9);
  EXPECT_EQ(w->lock_warnings[1].on, 0);
}

// ---- exit door ----

TEST_F(Rules, ExitThroughADoorOnlyAfterLeavingEveryEntryPoint) {
  auto data = std::make_shared<BattleData>();
  // Each entry point is a position followed by a heading.
  data->entry_points = {{F(40), 0, 0, 5}, {F(10), F(1), F(-4), 0x40000000}};
  w->battle_data = data;
  w->battle_state.live = 1;
  BattleSlot& s = w->battle_state.slots[0];
  f.combat.hit_centre = {F(10), F(3), F(-4)};  // standing on entry point 1
  fighter_exit_door_step(*w, f);
  EXPECT_EQ(s.door_state, 0);
  // 20 units from the first point and more than 10 from the second, so the fighter is clear of
  // both and door_state moves to 1. From then on, reaching a point counts as leaving.
  f.combat.hit_centre = {F(20), F(3), 0};
  fighter_exit_door_step(*w, f);
  EXPECT_EQ(s.door_state, 1);
  // The height is measured from the entry point, not from the ground: 11.6 - 1 = 10.6 is too high,
  // while 10.4 below passes.
  f.combat.hit_centre = {F(12), F(11.6), F(-4)};  // too high above the point
  fighter_exit_door_step(*w, f);
  EXPECT_EQ(s.door_state, 1);
  f.combat.hit_centre = {F(15.9), F(11.4), F(-4)};  // 5.9 across, 10.4 above
  fighter_exit_door_step(*w, f);
  EXPECT_EQ(s.door_state, 2);
  EXPECT_EQ(s.scene, 6);
  EXPECT_EQ(s.scene_phase, 0);
  EXPECT_EQ(s.timer, F(240));
  // Both immunities last exactly as long as the scene timer, so the fighter is covered for the
  // whole exit. The target position and heading come from entry point 1.
  EXPECT_EQ(f.combat.immune, F(240));
  EXPECT_EQ(f.combat.shot_immune, F(240));
  EXPECT_EQ(s.target.x, F(10));
  EXPECT_EQ(s.target_heading, 0x40000000u);
  EXPECT_EQ(s.scene_arg, 1);
  EXPECT_EQ(f.chatter_events, 0x10000000u);

  // The day's venue rule decides, not the stage's trigger-only doors: a
  // versus fight has those and its fighters still leave. On a special venue
  // day the door state moves and the chatter bit is set, but the scene stays.
  const StoryTables story = venue_day::tables_with_rule(22);
  struct Day {
    const char* what;
    const StoryTables* tables;
    uint8_t doors_need_trigger;
    int32_t scene;
  } days[] = {
      {"versus", nullptr, 1, 6},
      {"special venue day", &story, 0, 0},
  };
  for (const Day& c : days) {
    auto day = world_with(1);
    day->battle_data = data;
    day->battle_state.live = 1;
    day->story_tables = c.tables;
    day->story.area_selected = 0;
    day->stage.setup.doors_need_trigger = c.doors_need_trigger;
    // Starts at 1, as if the fighter had already left the entry points, so a single call is enough
    // to reach the door.
    day->battle_state.slots[0].door_state = 1;
    day->fighters[0].combat.hit_centre = {F(40), F(2), 0};
    fighter_exit_door_step(*day, day->fighters[0]);
    EXPECT_EQ(day->battle_state.slots[0].door_state, 2) << c.what;
    EXPECT_EQ(day->battle_state.slots[0].scene, c.scene) << c.what;
    EXPECT_EQ(day->fighters[0].chatter_events, 0x10000000u) << c.what;
  }

  // A destroyed fighter reaching a door: the state still moves, no exit.
  auto v = world_with(1);
  v->battle_data = data;
  v->battle_state.live = 1;
  Fighter& g = v->fighters[0];
  g.combat.durability = 0;
  v->battle_state.slots[0].door_state = 1;
  g.combat.hit_centre = {F(40), F(2), 0};
  fighter_exit_door_step(*v, g);
  EXPECT_EQ(v->battle_state.slots[0].door_state, 2);
  EXPECT_EQ(v->battle_state.slots[0].scene, 0);
  // Being destroyed raises a different chatter bit from the one for a normal exit.
  EXPECT_EQ(g.chatter_events, 0x200u);
}

}  // namespace

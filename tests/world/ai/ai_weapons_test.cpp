#include "src/world/ai/ai_weapons.h"

#include <gtest/gtest.h>

#include "src/world/ai/ai_helpers.h"
#include "tests/world/ai/ai_fight.h"

using ai_test::Fight;

// Chance thresholds, spreads and holds below come from
// tests/world/ai/ai_aim_values.py ("last pass" is the largest table value
// for which a chance holds).

namespace ai_weapons_test {

constexpr Fixed kOne = 0x10000;

// Fighter 0 at level L with a build whose weapon ids are given (-1 none).
struct Armed : Fight {
  explicit Armed(int32_t level, std::initializer_list<int32_t> ids = {-1, -1, -1, -1}) {
    EntrantBuild b;
    int k = 0;
    for (int32_t id : ids) b.weapon[k++] = id;
    data->part_tables.presets = {EntrantBuild{}, b};
    data->ai.arm_weapons = {{0, 0}, {1, 2}, {5, 0}, {6, 1}};
    data->ai.back_weapons = {{3, 0}, {4, 3}};
    f().build_id = 1;
    sim_ai_reset(*w, 0, level, 0);
  }
  AiWeapon& entry(int k) { return ai().weapons[k]; }
  // Draws taken by one call of fn on the context.
  template <typename Fn>
  int draws(Fn fn) {
    AiContext c = ctx();
    const int32_t before = w->random;
    fn(c);
    return w->random - before;
  }
};

// Entry k ready to fire: waits run out, in range, burst over.
void ready(AiWeapon& e) {
  e.fire_wait = 0;
  e.in_range = 1;
  e.burst_wait = -1;
}

// Fighter 0 sees fighter 1 on screen and targets it.
void sight_target(Fight& t) {
  t.ai().target = t.ai().sight_target = 1;
  t.w->huds[0].sight[1].on_screen = 1;
}

TEST(AiSetupWeapons, PacksTheBuildsWeaponsWithTheirRules) {
  Armed t(0, {-1, 2, 9, 1});
  // fire_wait_base 26 and burst_wait_base 30 at level 0: two spreads per
  // weapon, fire then burst.
  const int32_t values[6] = {0, 16384, 32767, 0, 5000, 32767};
  for (int k = 0; k < 6; ++k) t.next_value(values[k], k);
  t.entry(3).active = 1;
  EXPECT_EQ(t.draws([](AiContext& c) { sim_ai_setup_weapons(c); }), 6);
  const struct {
    int32_t slot, behavior, lock_rule;
    int16_t fire_wait, burst_wait;
  } want[3] = {{1, 5, 0, 26, 33}, {2, 3, 0, 31, 30}, {3, 4, 3, 26, 36}};  // 9 is past the back rules: row 0
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const AiWeapon& e = t.entry(k);
    EXPECT_EQ(e.active, 1);
    EXPECT_EQ(e.slot, want[k].slot);
    EXPECT_EQ(e.behavior, want[k].behavior);
    EXPECT_EQ(e.lock_rule, want[k].lock_rule);
    EXPECT_EQ(e.fire_wait, want[k].fire_wait);
    EXPECT_EQ(e.burst_wait, want[k].burst_wait);
    EXPECT_EQ(e.in_range, 0);
  }
  EXPECT_EQ(t.entry(3).active, 0);
}

TEST(AiSetupWeapons, WhichBuildIsRead) {
  // A build id past the list reads record 0; a negative one the rumble
  // entrant's build of the fighter's slot; empty rule tables give (0, 0).
  Armed t(0, {0, -1, -1, -1});
  t.data->part_tables.presets[0].weapon[2] = 1;
  t.f().build_id = 50;
  AiContext c = t.ctx();
  sim_ai_setup_weapons(c);
  EXPECT_EQ(t.entry(0).slot, 2);
  EXPECT_EQ(t.entry(0).lock_rule, 3);
  EXPECT_EQ(t.entry(1).active, 0);

  t.f().build_id = -1;
  t.f().slot = 2;
  BuildRecord& b = t.w->rumble[0].roster[2].build;
  b.arm_a.id = b.arm_b.id = b.back_a.id = -1;
  b.back_b.id = 0;
  t.data->ai.back_weapons.clear();
  sim_ai_setup_weapons(c);
  EXPECT_EQ(t.entry(0).active, 1);
  EXPECT_EQ(t.entry(0).slot, 3);
  EXPECT_EQ(t.entry(0).behavior, 0);
  EXPECT_EQ(t.entry(1).active, 0);

  // Without any build record nothing is armed and nothing drawn.
  t.f().build_id = 0;
  t.data->part_tables.presets.clear();
  EXPECT_EQ(t.draws([](AiContext& c2) { sim_ai_setup_weapons(c2); }), 0);
  EXPECT_EQ(t.entry(0).active, 0);
}

TEST(AiWeapons, AimRollsBehaviourSixAndRanges) {
  Armed t(-1, {3, -1, 0, -1});  // behaviours 6 and 3
  // Aim chance (L + 128, 255) = (127, 255), one draw per active entry.
  t.next_value(16448);
  t.next_value(16449, 1);
  EXPECT_EQ(t.draws([](AiContext& c) { sim_ai_roll_aims(c); }), 2);
  EXPECT_EQ(t.entry(0).aim_flags, 1);
  EXPECT_EQ(t.entry(1).aim_flags, 0);
  AiContext c = t.ctx();
  EXPECT_TRUE(sim_ai_has_behavior6(c));
  t.entry(0).slot = 9;  // a stored slot outside 0..3: no entry
  EXPECT_FALSE(sim_ai_has_behavior6(c));
  t.entry(0).slot = 0;
  sim_ai_clear_aims(c);
  EXPECT_EQ(t.entry(0).aim_flags, 0);

  // Ranges: min <= dist < max marks the entry, a miss never clears it; at
  // level -1 more than (127^2 / 10000 = 1) firing skips the check.
  WeaponSlot& s0 = t.f().combat.weapons[0];
  s0.usable = 1;
  s0.range_min = 5 * kOne;
  s0.range_max = 20 * kOne;
  const struct {
    Fixed dist;
    int32_t firing;
    uint8_t in_range;
  } cases[] = {{5 * kOne, 1, 1}, {20 * kOne - 1, 0, 1}, {20 * kOne, 0, 0}, {5 * kOne - 1, 0, 0}, {10 * kOne, 2, 0}};
  for (const auto& k : cases) {
    t.entry(0).in_range = 0;
    t.ai().dist = k.dist;
    t.ai().firing_count = k.firing;
    sim_ai_check_ranges(c);
    EXPECT_EQ(t.entry(0).in_range, k.in_range) << k.dist << " " << k.firing;
  }
  t.entry(0).in_range = 1;
  t.ai().dist = 0;
  t.ai().firing_count = 0;
  sim_ai_check_ranges(c);
  EXPECT_EQ(t.entry(0).in_range, 1);
  EXPECT_EQ(t.entry(1).in_range, 0);  // slot 2 is not usable: reach 0..0
}

TEST(AiWeapons, AmmunitionCheckSwapsTheBackSlots) {
  Armed t(0, {0, -1, 0, 1});
  for (int k = 0; k < 4; ++k) t.ai().fire_request[k] = 1;
  WeaponSlot* s = t.f().combat.weapons;
  s[0].usable = s[3].usable = 1;
  s[0].ammo = 1;
  s[3].ammo = 10 * kOne;  // back b full, back a empty
  AiContext c = t.ctx();
  sim_ai_check_ammo(c);
  EXPECT_EQ(t.ai().fire_request[0], 1);
  EXPECT_EQ(t.ai().fire_request[1], 1);  // no entry on slot 1
  EXPECT_EQ(t.ai().fire_request[2], 1);  // reads back b's ammunition
  EXPECT_EQ(t.ai().fire_request[3], 0);  // reads back a's
  EXPECT_EQ(t.ai().out_of_ammo, 0);
  s[0].ammo = 0;
  s[3].usable = 2;  // not usable: no ammunition
  sim_ai_check_ammo(c);
  EXPECT_EQ(t.ai().fire_request[0], 0);
  EXPECT_EQ(t.ai().out_of_ammo, 1);
}

TEST(AiFire, GatesOfTheSight) {
  // Level 0 fires off screen, level 1 needs the target on screen; no sight
  // record or an occluded one fires nothing and drops every request.
  struct Case {
    const char* name;
    int32_t level;
    int32_t sight;
    uint8_t on_screen, occluded;
    bool fires;
  };
  const Case cases[] = {
      {"level 0 off screen", 0, 1, 0, 0, true},  {"level 1 on screen", 1, 1, 1, 0, true},
      {"level 1 off screen", 1, 1, 0, 0, false}, {"occluded", 0, 1, 1, 1, false},
      {"no sight target", 0, -1, 1, 0, false},   {"sight target out of range", 0, 6, 1, 0, false},
  };
  for (const Case& k : cases) {
    Armed t(k.level, {0, -1, -1, -1});
    ready(t.entry(0));
    t.ai().target = 1;
    t.ai().sight_target = k.sight;
    t.w->huds[0].sight[1].on_screen = k.on_screen;
    t.w->huds[0].sight[1].occluded = k.occluded;
    t.ai().fire_request[0] = 1;
    t.f().flags = 0;
    t.next_value(0);
    AiContext c = t.ctx();
    sim_ai_fire_weapons(c);
    SCOPED_TRACE(k.name);
    EXPECT_EQ(t.ai().fire_request[0], k.fires ? 1 : 0);
    EXPECT_EQ(t.f().flags, k.fires ? 0x40u : 0u);
    EXPECT_EQ(t.ai().firing_count, k.fires ? 1 : 0);
  }
}

TEST(AiFire, WaitsRangeAndBurst) {
  struct Case {
    const char* name;
    int16_t fire_wait, burst_wait;
    uint8_t in_range;
    uint32_t permits;
    int16_t fire_wait_after, burst_wait_after;
    uint8_t request;
    int draws;
  };
  // Level 0: fire chance 92 of 256 (last pass 11903); the spread of 26 by a
  // zero draw is 26.
  const Case cases[] = {
      {"still waiting", 2, -1, 1, 0, 1, -1, 7, 0},
      {"wait runs out this think", 1, -1, 1, 0, 26, -2, 1, 2},
      {"wait already out", -3, -1, 1, 0, 26, -2, 1, 2},
      {"permit skips the wait and the chance", 9, -1, 1, 4, 26, -2, 1, 1},
      {"out of range: hold and rewait", 0, -1, 0, 0, 26, -1, 0, 1},
      {"burst not over", 0, 0, 1, 0, 0, -1, 7, 0},
  };
  for (const Case& k : cases) {
    Armed t(0, {0, -1, -1, -1});  // behaviour 0: permit bit 4
    sight_target(t);
    AiWeapon& e = t.entry(0);
    e.fire_wait = k.fire_wait;
    e.burst_wait = k.burst_wait;
    e.in_range = k.in_range;
    t.ai().fire_permits = k.permits;
    t.ai().fire_request[0] = 7;  // untouched unless decided
    t.next_value(0);
    t.next_value(0, 1);
    SCOPED_TRACE(k.name);
    EXPECT_EQ(t.draws([](AiContext& c) { sim_ai_fire_weapons(c); }), k.draws);
    EXPECT_EQ(e.fire_wait, k.fire_wait_after);
    EXPECT_EQ(e.burst_wait, k.burst_wait_after);
    EXPECT_EQ(t.ai().fire_request[0], k.request);
    if (k.request == 1) {
      EXPECT_EQ(e.in_range, 0);
    }
  }
}

TEST(AiFire, ChanceByStateAndBehind) {
  struct Case {
    int32_t level, state, behind, value;
    bool fires;
  };
  // o = (p + p/2 when behind) / 4 with p = 4 fire_chance, halved in back_off.
  const Case cases[] = {
      {0, 3, 0, 11903, true},  {0, 3, 0, 11904, false}, {0, 3, 3, 17791, true},   {0, 3, 3, 17792, false},
      {0, 5, 0, 6015, true},   {0, 5, 0, 6016, false},  {0, 5, 3, 8959, true},    {0, 5, 3, 8960, false},
      {99, 5, 0, 18943, true}, {99, 5, 3, 28287, true}, {99, 5, 3, 28288, false},
  };
  for (const Case& k : cases) {
    Armed t(k.level, {0, -1, -1, -1});
    sight_target(t);
    ready(t.entry(0));
    t.ai().state = k.state;
    t.ai().behind = k.behind;
    t.next_value(k.value);
    t.next_value(0, 1);
    EXPECT_EQ(t.draws([](AiContext& c) { sim_ai_fire_weapons(c); }), 2);
    EXPECT_EQ(t.ai().fire_request[0], k.fires ? 1 : 0)
        << k.level << " state " << k.state << " behind " << k.behind << " value " << k.value;
  }
  // Level 99 holds every chance of 294 or more without a draw.
  Armed t(99, {0, -1, -1, -1});
  sight_target(t);
  ready(t.entry(0));
  EXPECT_EQ(t.draws([](AiContext& c) { sim_ai_fire_weapons(c); }), 1);  // the spread only
  EXPECT_EQ(t.ai().fire_request[0], 1);
}

TEST(AiFire, LockRules) {
  // Arm rows: 0 (0, 0), 1 (1, 2), 3 (6, 1); back row 1 (4, 3).
  struct Case {
    const char* name;
    std::initializer_list<int32_t> ids;
    uint8_t locked, melee_locked;
    int32_t target;
    bool fires;
  };
  const Case cases[] = {
      {"lock 2, locked", {1, -1, -1, -1}, 1, 0, 1, true},
      {"lock 2, locking", {1, -1, -1, -1}, 2, 0, 1, false},
      {"lock 3, locked", {-1, -1, -1, 1}, 1, 0, 1, true},
      {"lock 3, not locked", {-1, -1, -1, 1}, 0, 1, 1, false},
      {"lock 1, melee locked", {3, -1, -1, -1}, 0, 1, 1, true},
      {"lock 1, melee not locked", {3, -1, -1, -1}, 1, 0, 1, false},
      {"no rule", {0, -1, -1, -1}, 0, 0, 1, true},
  };
  for (const Case& k : cases) {
    Armed t(99, k.ids);
    sight_target(t);
    t.ai().target = k.target;
    t.w->huds[0].locked_on[1] = k.locked;
    t.w->huds[0].melee_locked = k.melee_locked;
    AiWeapon& e = t.entry(0);
    ready(e);
    const int32_t slot = e.slot;
    t.ai().fire_request[slot] = 5;
    SCOPED_TRACE(k.name);
    // A held-back lock leaves the request, the range mark and the wait.
    EXPECT_EQ(t.draws([](AiContext& c) { sim_ai_fire_weapons(c); }), k.fires ? 1 : 0);
    EXPECT_EQ(t.ai().fire_request[slot], k.fires ? 1 : 5);
    EXPECT_EQ(e.in_range, k.fires ? 0 : 1);
    EXPECT_EQ(t.f().flags, k.fires ? 0x40u << slot : 0u);
  }
}

TEST(AiFire, BehaviourFiveHoldsFireAfterTheTargetIsLost) {
  Armed t(99, {2, 0, -1, -1});  // a laser on slot 0, a plain weapon on slot 1
  t.ai().hold_fire_base = 3;
  sight_target(t);
  ready(t.entry(0));
  AiContext c = t.ctx();
  sim_ai_fire_weapons(c);
  EXPECT_EQ(t.ai().hold_fire, 3);
  EXPECT_EQ(t.ai().fire_request[0], 1);
  // The target gone: the laser keeps firing while hold_fire counts 2, 1;
  // the other weapon is not considered and drops its request.
  t.ai().sight_target = t.ai().target = -1;
  t.ai().fire_request[1] = 1;
  for (int k = 0; k < 2; ++k) {
    t.f().flags = 0;
    EXPECT_EQ(t.draws([](AiContext& c2) { sim_ai_fire_weapons(c2); }), 1) << k;  // its wait spread
    EXPECT_EQ(t.ai().fire_request[0], 1);
    EXPECT_EQ(t.ai().fire_request[1], 0);
    EXPECT_EQ(t.f().flags, 0x40u);
    EXPECT_EQ(t.ai().firing_count, 1);
  }
  EXPECT_EQ(t.ai().hold_fire, 1);
  t.f().flags = 0;
  sim_ai_fire_weapons(c);
  EXPECT_EQ(t.ai().hold_fire, 0);
  EXPECT_EQ(t.ai().fire_request[0], 0);
  EXPECT_EQ(t.f().flags, 0u);
}

TEST(AiCamouflage, StartHoldAndWait) {
  // Level 0: camo chance 64 of 256 (last pass 8319), share 32768, wait base
  // 190; 600 whole units of camouflage.
  struct Case {
    const char* name;
    int16_t wait;
    uint8_t alarm, always;
    int32_t chance_value, hold_value;
    bool starts;
    int16_t hold;
    int draws;
  };
  const Case cases[] = {
      {"waiting", 0, 0, 0, 0, 0, false, 0, 0},
      {"wait over, chance holds", -1, 0, 0, 8319, 0, true, 300, 3},
      {"longest hold", -1, 0, 0, 8319, 32767, true, 330, 3},
      {"wait over, chance fails", -1, 0, 0, 8320, 0, false, 0, 2},
      {"camo_always never starts by chance", -1, 0, 1, 0, 0, false, 0, 2},
      {"an alarm starts at once", 5, 1, 1, 32767, 0, true, 300, 3},
  };
  for (const Case& k : cases) {
    Fight t;
    sim_ai_reset(*t.w, 0, 0, 0);
    t.f().camo.camo_state = 0;
    t.f().camo.camo_capacity = 600 * kOne;
    t.ai().camo_wait = k.wait;
    t.ai().camo_alarm = k.alarm;
    t.ai().camo_always = k.always;
    t.f().flags = 0x8;
    t.next_value(k.chance_value);
    t.next_value(k.hold_value, 1);
    t.next_value(5000, k.starts ? 2 : 1);  // the wait spread: 195
    AiContext c = t.ctx();
    const int32_t before = t.w->random;
    sim_ai_camouflage(c);
    SCOPED_TRACE(k.name);
    EXPECT_EQ(t.w->random - before, k.draws);
    EXPECT_EQ(t.f().flags, k.starts ? 0x8u : 0u);
    EXPECT_EQ(t.ai().camo_hold, k.hold);
    EXPECT_EQ(t.ai().camo_wait, k.draws ? 195 : k.wait - 1);
  }
}

TEST(AiCamouflage, HoldCountsDownThenSwitchesOff) {
  Fight t;
  sim_ai_reset(*t.w, 0, 0, 0);
  t.f().camo.camo_state = 2;
  t.ai().camo_hold = 1;
  AiContext c = t.ctx();
  const uint32_t want[3] = {0, 0, 0x8};  // old holds 1, 0, -1
  for (uint32_t flags : want) {
    t.f().flags = 0x8;
    const int32_t before = t.w->random;
    sim_ai_camouflage(c);
    EXPECT_EQ(t.f().flags, flags);
    EXPECT_EQ(t.w->random, before);
  }
  EXPECT_EQ(t.ai().camo_hold, -2);
}

TEST(AiCamouflage, LockAlarmNeedsAClassAndATournament) {
  // Without an entrant class (the rumble kinds are not mapped yet) or a
  // tournament class the alarm chance is 0: nothing drawn, no alarm.
  Fight t;
  sim_ai_reset(*t.w, 0, 0, 0);
  t.w->huds[0].locking_me[3] = 1;
  t.f().camo.camo_state = 1;
  AiContext c = t.ctx();
  const int32_t before = t.w->random;
  sim_ai_camouflage(c);
  EXPECT_EQ(t.w->random, before);
  EXPECT_EQ(t.ai().camo_alarm, 0);
}

TEST(AiReact, JumpBoostAndDodgeDraws) {
  // Stat chances: dodge 40, jump 100, boost 60 of 255 (last passes 5268,
  // 12978, 7838). A dodge takes two draws: the chance and a dropped value.
  struct Case {
    const char* name;
    int32_t motion_state;
    uint8_t grounded_once;
    int32_t values[3];
    uint32_t flags;
    int draws;
  };
  const Case cases[] = {
      {"air: dodge", 4, 0, {5268, 0, 0}, 0x20, 2},
      {"air: jump", 5, 0, {5269, 12978, 0}, 0x6, 2},
      {"air: boost", 4, 0, {5269, 12979, 7838}, 0x1, 3},
      {"air: nothing", 4, 0, {5269, 12979, 7839}, 0, 3},
      {"ground: dodge", 0, 1, {5268, 0, 0}, 0x22, 2},
      {"ground: no dodge without a grounded step", 0, 0, {32767, 0, 0}, 0x2, 1},
      {"ground: jump press", 0, 1, {5269, 12978, 0}, 0x6, 2},
  };
  for (const Case& k : cases) {
    Fight t;
    sim_ai_reset(*t.w, 0, 0, 0);
    t.ai().dodge_chance = 40;
    t.ai().jump_chance = 100;
    t.ai().boost_chance = 60;
    t.f().state = k.motion_state;
    t.f().grounded_once = k.grounded_once;
    t.f().flags = 0;
    for (int j = 0; j < 3; ++j) t.next_value(k.values[j], j);
    AiContext c = t.ctx();
    const int32_t before = t.w->random;
    sim_ai_react(c);
    SCOPED_TRACE(k.name);
    EXPECT_EQ(t.f().flags, k.flags);
    EXPECT_EQ(t.w->random - before, k.draws);
  }
}

TEST(AiWeapons, StoredSlotOutsideTheFourIsNoEntry) {
  // A fight record's entry with slot 9 (or -1) is skipped by every handler:
  // nothing is written past fire_request and nothing is drawn for it.
  for (int32_t slot : {9, -1}) {
    Armed t(0, {0, -1, -1, -1});
    sight_target(t);
    ready(t.entry(0));
    t.entry(0).slot = slot;
    t.entry(0).behavior = 5;
    t.ai().hold_fire = 4;
    for (uint8_t& r : t.ai().fire_request) r = 1;
    t.ai().firing_count = 0;
    t.f().flags = 0;
    EXPECT_EQ(t.draws([](AiContext& c) {
      sim_ai_check_ammo(c);
      sim_ai_check_ranges(c);
      sim_ai_roll_aims(c);
      sim_ai_fire_weapons(c);
      sim_ai_clear_fire_requests(c);
    }),
              0);
    EXPECT_EQ(t.ai().firing_count, 0) << slot;
    EXPECT_EQ(t.f().flags, 0x3C0u) << slot;  // the four stored requests, no entry's
  }
}

}  // namespace ai_weapons_test

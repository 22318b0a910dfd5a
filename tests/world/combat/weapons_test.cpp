// Weapon slots, mounts and shots on a hand-made fighter: one build whose four
// mounts carry muzzle points on node 0, the weapon part's node frames set by
// hand (facing +z), no stage walls. Expected values are worked from the
// firing, pool and flight rules by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "src/world/battle_data.h"
#include "src/world/combat/mounts.h"
#include "src/world/combat/shots.h"
#include "src/world/fighter.h"
#include "src/world/machine/fighter_build.h"
#include "src/world/machine/weapon_slots.h"
#include "src/world/world.h"

namespace {

// Drives weapon slots, muzzles and shots directly, without a whole world step. A Fight holds one
// fighter and its weapon tables; setup() turns table rows into slots, hold() sets a trigger, and
// fighter_weapon_step then claims shot records from the shared pool, pays ammunition and queues
// muzzle events. Tests of launch and flight skip the trigger and fill a slot or shot by hand.
// Since the weapon step neither flies nor ages ordinary shots, live_shots() counts what has been
// fired.
constexpr Fixed k1 = kFixedOne;

// With the default tune of 0 a slot takes the minimum values as they stand: shots_min 3 gives a
// volley of three, and resource_min 9 gives 9.0 of ammunition.
WeaponRow gun_row(int32_t behavior, int32_t shots, int32_t resource) {
  WeaponRow r;
  r.behavior = behavior;
  r.delivery = 0;
  r.refire_frames = 10;
  r.shot_life = 30;
  r.shot_speed = 2 * k1;
  r.spread_deg = 4;
  r.shots_min = shots;
  r.resource_min = resource;
  r.damage_min = 7;
  return r;
}

// Slots point straight into data's weapon tables after setup(), so the rows must be in place
// before it and the vectors must not be reallocated while the slots are in use. The world shares
// ownership of the same data.
struct Fight {
  std::unique_ptr<World> w = std::make_unique<World>();
  std::shared_ptr<BattleData> data = std::make_shared<BattleData>();

  explicit Fight(std::vector<WeaponRow> arm, std::vector<WeaponRow> back = {}, size_t muzzles = 1) {
    data->weapon_tables.arm = std::move(arm);
    data->weapon_tables.back = std::move(back);
    FighterBuild b;
    b.build_id = 0;
    for (auto& m : b.muzzles) {
      // The points sit at z = 0, 1, 2 and so on, so the z of a muzzle frame tells which point was
      // picked.
      for (size_t i = 0; i < muzzles; ++i) m.push_back(AttachPoint{{0, 0, static_cast<Fixed>(i) * k1}, 0});
    }
    data->builds.push_back(std::move(b));
    w->battle_data = data;
    Fighter& f = fighter();
    f.active = 1;
    f.slot = 0;
    f.build_id = 0;
    for (int k = 0; k < 4; ++k) {
      // An unturned node raised to y = 2 puts muzzle i at (0, 2, i) facing +z.
      FixedXform& n = f.pose.part_nodes[k][0];
      n.rot.m[0][0] = n.rot.m[1][1] = n.rot.m[2][2] = k1;
      n.t = {0, 2 * k1, 0};
      f.pose.part_node_count[k] = 1;
    }
  }
  Fighter& fighter() { return w->fighters[0]; }
  WeaponSlot& slot(int k) { return fighter().combat.weapons[k]; }
  // Entries 0 and 1 index the arm table, 2 and 3 the back table, and -1 leaves the mount without a
  // weapon. Slot 4 is not chosen here, as setup fills it by itself.
  void setup(std::array<int32_t, 4> weapons, std::array<int32_t, 4> tunes = {}) {
    EntrantBuild e;
    for (int k = 0; k < 4; ++k) {
      e.weapon[k] = weapons[k];
      e.weapon_tune[k] = tunes[k];
    }
    fighter_weapon_slots_setup(fighter(), *data, e);
  }
  void hold(int k, uint32_t code = 2) { fighter().combat.triggers[k].trigger_code = code; }
  int live_shots() const {
    int n = 0;
    for (const Shot& s : w->combat.shots) n += s.state != 0;
    return n;
  }
  // Marks every record as taken, so that a claim finds nothing and a test can see what a failed
  // launch leaves behind.
  void fill_pool() {
    for (Shot& s : w->combat.shots) s.state = 1;
  }
};

// --- Pool and launch ---

TEST(ShotPool, ClaimWalksFromTheCursorAndLeavesItOnePastTheRecord) {
  struct Case {
    int32_t cursor;
    int taken_below;  // records 0..n-1 taken
    int32_t taken_at;  // one more taken record, -1 none
    int32_t index, cursor_after;
  };
  const Case cases[] = {
      {0, 0, -1, 0, 1},
      {1023, 0, 1023, 0, 1},      // wraps to record 0; the cursor stays unreduced
      {1023, 0, -1, 1023, 1024},  // the cursor may reach 1,024
      {1024, 2, -1, 2, 3},        // 1,024 % 1,024 starts at 0
      {-7, 0, -1, 0, 1},          // a cursor from outside starts at 0
      {5, 1024, -1, -1, 5},       // a full pool leaves the cursor alone
  };
  for (const Case& c : cases) {
    Fight f({});
    for (int i = 0; i < c.taken_below; ++i) f.w->combat.shots[i].state = 1;
    if (c.taken_at >= 0) f.w->combat.shots[c.taken_at].state = 1;
    f.w->combat.next_shot = c.cursor;
    if (c.index >= 0) f.w->combat.shots[c.index].damage = 99;  // a stale record is reset
    EXPECT_EQ(world_claim_shot(*f.w), c.index) << c.cursor;
    EXPECT_EQ(f.w->combat.next_shot, c.cursor_after) << c.cursor;
    if (c.index >= 0) {
      EXPECT_EQ(f.w->combat.shots[c.index].damage, 0);
    }
  }
}

TEST(ShotLaunch, LifeKindAndRandomDrawsFollowTheDelivery) {
  struct Case {
    int32_t delivery, life, lock_target;
    Angle turn;
    Fixed life_after;
    uint8_t kind;
    int32_t draws;
  };
  // Life is rounded up to an even number of steps: 5 and 6 both give 6.0, 7 gives 8.0 and 0 stays
  // 0. The two rows with target 3 and delivery 2 differ in turn alone: with a turn rate the shot
  // is kind 3, without one it is kind 4.
  const Case cases[] = {
      {0, 5, -1, 0, 6 * k1, 1, 1}, {1, 6, -1, 0, 6 * k1, 2, 0}, {2, 0, -1, 0, 0, 4, 2},
      {2, 7, 3, 100, 8 * k1, 3, 2}, {2, 7, 3, 0, 8 * k1, 4, 2}, {3, 1, 3, 100, 2 * k1, 4, 0},
  };
  for (const Case& c : cases) {
    Fight f({});
    WeaponRow row = gun_row(0, 1, 1);
    row.delivery = c.delivery;
    WeaponSlot m;
    fighter_setup_weapon_slot(m, row, 0);
    m.shot_life = c.life;
    m.lock_target = c.lock_target;
    m.turn = c.turn;
    f.fighter().vel = {k1, 0, 0};
    FixedXform frame;
    frame.rot.m[0][0] = frame.rot.m[1][1] = frame.rot.m[2][2] = k1;
    frame.t = {1, 2, 3};
    Shot s;
    f.w->random = 10;
    world_shot_launch(*f.w, f.fighter(), m, 7, s, frame);
    EXPECT_EQ(s.life, c.life_after) << c.delivery << " " << c.life;
    EXPECT_EQ(s.kind, c.kind) << c.delivery;
    // The random state advances by one a draw, so its distance from 10 counts the draws. A change
    // in that count would shift each later draw in the fight.
    EXPECT_EQ(f.w->random, 10 + c.draws) << c.delivery;
    EXPECT_EQ(s.target, c.delivery == 2 ? c.lock_target : -1);
    EXPECT_EQ(s.weapon, 7);
    EXPECT_EQ(s.state, 1);
    // 0.3 in 16.16 is 19,660.8, rounded up.
    EXPECT_EQ(s.radius, 19661);
    EXPECT_EQ(s.damage, 7);
    if (c.delivery != 2) {  // twice the fighter's velocity added to the muzzle speed
      EXPECT_EQ(s.vel.x, 2 * k1);
      EXPECT_EQ(s.vel.z, 2 * k1);
    }
  }
}

// --- Flight ---

TEST(ShotFlight, StraightShotAcceleratesWithHalfTheGainAdded) {
  Fight f({gun_row(0, 1, 5)});
  f.setup({0, -1, -1, -1});
  WeaponSlot& m = f.slot(0);
  m.beam_rate = k1;
  m.beam_length = 3 * k1;
  Shot& s = f.w->combat.shots[0];
  s.weapon = 0;
  s.kind = 1;
  s.state = 1;
  s.orient.m[2][2] = k1;
  // The shot starts at rest, gains 1 a step and tops out at 3. A step moves it by the new speed
  // plus half the gain: 1 + 0.5, 2 + 0.5, 3 + 0.5. In the fourth step nothing is gained, so it
  // moves by 3 alone.
  const Fixed moves[] = {k1 * 3 / 2, k1 * 5 / 2, k1 * 7 / 2, 3 * k1};
  for (Fixed d : moves) {
    const Fixed before = s.pos.z;
    world_shot_fly(*f.w, s);
    EXPECT_EQ(s.pos.z - before, d);
    // origin keeps the position from before the move, so origin and pos together span the step
    // just flown.
    EXPECT_EQ(s.origin.z, before);
  }
}

TEST(ShotFlight, BallisticShotDropsHalfAStepOfGravityMore) {
  Fight f({gun_row(0, 1, 5)});
  f.setup({0, -1, -1, -1});
  Shot& s = f.w->combat.shots[0];
  s.weapon = 0;
  s.kind = 2;
  s.state = 1;
  s.vel = {0, 0, k1};
  world_shot_fly(*f.w, s);
  // Gravity takes 892 from the speed in a step, and the drop is that plus half of it again: 892 +
  // 446 = 1,338.
  EXPECT_EQ(s.pos.y, -1338);
  EXPECT_EQ(s.pos.z, k1);
  EXPECT_EQ(s.vel.y, -892);
}

TEST(ShotFlight, HomingShotTurnsOnlyTowardATargetAhead) {
  for (Fixed target_z : {-20 * k1, 20 * k1}) {
    Fight f({gun_row(0, 1, 5)});
    f.setup({0, -1, -1, -1});
    f.slot(0).turn = 0x1000000;
    f.slot(0).beam_length = k1;
    Shot& s = f.w->combat.shots[0];
    s.weapon = 0;
    s.kind = 3;
    s.state = 1;
    s.target = 1;
    s.orient.m[0][0] = s.orient.m[1][1] = s.orient.m[2][2] = k1;
    s.vel = {0, 0, k1};
    // The target stands 10 to the side and 20 ahead or behind. Homing reads target_point alone
    // here; fighter 1 is never made active.
    f.w->fighters[1].combat.target_point = {10 * k1, 0, target_z};
    world_shot_fly(*f.w, s);
    if (target_z < 0) {
      EXPECT_EQ(s.orient.m[2][0], 0) << "a target behind does not turn the shot";
      EXPECT_EQ(s.orient.m[2][2], k1);
    } else {
      // Row 2 of the orientation is the facing, so a positive x there means the nose has swung
      // toward the target at +x.
      EXPECT_GT(s.orient.m[2][0], 0);
    }
  }
}

TEST(ShotFlight, ShotOfAMountOutsideTheFightersStaysPut) {
  Fight f({});
  Shot& s = f.w->combat.shots[0];
  s.kind = 1;
  s.state = 1;
  s.vel = {0, 0, k1};
  // Ids run as fighter * 5 + slot, which makes 0..29 for six fighters; 29 is fighter 5, slot 4.
  // The velocity set above would move the shot if one of these ids were accepted.
  for (int32_t id : {-2, 30, 1 << 30}) {
    s.weapon = id;
    world_shot_fly(*f.w, s);
    EXPECT_EQ(s.pos.z, 0);
  }
  EXPECT_EQ(world_weapon_slot(*f.w, 30), nullptr);
  EXPECT_EQ(world_weapon_slot(*f.w, 29), &f.w->fighters[5].combat.weapons[4]);
}

TEST(ShotFlight, BlastRadiusRampsFromStartToEnd) {
  WeaponSlot m;
  m.blast_radius_start = 2 * k1;
  m.blast_radius_end = 10 * k1;
  m.impact_frames = 8 * k1;
  EXPECT_EQ(world_ramp_value(8 * k1, m), 2 * k1);
  // The first argument is the time left, so the ramp runs from the start radius at 8.0 down to the
  // end radius at 0. Half-way it gives 10 + (2 - 10) * 4 / 8 = 6.
  EXPECT_EQ(world_ramp_value(4 * k1, m), 6 * k1);
  EXPECT_EQ(world_ramp_value(0, m), 10 * k1);
  m.impact_frames = 0;
  // Without a ramp time there is nothing to divide by, and the result is 0 instead of either
  // radius.
  EXPECT_EQ(world_ramp_value(4 * k1, m), 0);
}

// --- Mounts and muzzles ---

TEST(Muzzles, AdvanceRoundRobinAndRefuseOutOfRangePoints) {
  Fight f({gun_row(0, 1, 5)}, {}, 3);
  f.setup({0, -1, -1, -1});
  WeaponSlot& m = f.slot(0);
  // The slot steps on before it takes the point, so the first muzzle used is 1 and point 0 comes
  // last of the three.
  for (int32_t want : {1, 2, 0}) {
    FixedXform frame;
    ASSERT_TRUE(fighter_next_muzzle(*f.w, f.fighter(), m, frame, false, true));
    EXPECT_EQ(m.muzzle, want);
    EXPECT_EQ(frame.t.z, want * k1);
    EXPECT_EQ(frame.t.y, 2 * k1);
  }
  FixedXform frame;
  // Three ways to be refused: a point past the mount's three, a mount past the four of the build,
  // and, below, a point whose node the pose does not have.
  EXPECT_FALSE(world_mount_frame(*f.w, f.fighter(), 0, 3, frame));
  EXPECT_FALSE(world_mount_frame(*f.w, f.fighter(), 4, 0, frame));
  f.fighter().pose.part_node_count[0] = 0;
  EXPECT_FALSE(world_mount_frame(*f.w, f.fighter(), 0, 0, frame));
}

TEST(Muzzles, BackWeaponWithLockRuleOneAimsAtTheTrackPoint) {
  WeaponRow back = gun_row(0, 1, 5);
  back.lock_rule = 1;
  Fight f({}, {back});
  f.setup({-1, -1, 0, -1});
  FixedXform frame;
  f.fighter().combat.track_point = {10 * k1, 2 * k1, 0};
  ASSERT_TRUE(world_weapon_muzzle(*f.w, f.fighter(), f.slot(2), frame));
  // The muzzle is at (0, 2, 0), so the way to the track point is (10, 0, 0) and the facing row
  // becomes +x. In the second half the difference is zero and gives no direction to turn to.
  EXPECT_EQ(frame.rot.m[2][0], k1);
  EXPECT_EQ(frame.rot.m[2][2], 0);
  f.fighter().combat.track_point = {0, 2 * k1, 0};  // at the muzzle: the node's rotation stays
  ASSERT_TRUE(world_weapon_muzzle(*f.w, f.fighter(), f.slot(2), frame));
  EXPECT_EQ(frame.rot.m[2][2], k1);
}

TEST(Muzzles, EventDroppedWhenTheQueueIsFullButFrameReturned) {
  Fight f({gun_row(0, 1, 5)});
  f.setup({0, -1, -1, -1});
  FixedXform frame;
  ASSERT_TRUE(fighter_next_muzzle(*f.w, f.fighter(), f.slot(0), frame, true, false));
  ASSERT_EQ(f.w->combat.event_count, 1);
  EXPECT_EQ(f.w->combat.events[0].kind, kEventMuzzle);
  EXPECT_EQ(f.w->combat.events[0].dir.z, k1);
  f.w->combat.event_count = kCombatEventCount;
  // A full queue must not hold back the shot: the caller still gets its frame, and the count stays
  // put because one more event would be written past the array.
  EXPECT_TRUE(fighter_next_muzzle(*f.w, f.fighter(), f.slot(0), frame, true, false));
  EXPECT_EQ(f.w->combat.event_count, kCombatEventCount);
}

// --- Slots ---

TEST(WeaponSlots, SetUpFillsTheBuiltInSlotFromArmRow36) {
  // Index 36 has to exist, hence 37 rows. It differs from the others in shots and ammunition so
  // that a read of the wrong row shows.
  std::vector<WeaponRow> arm(37, gun_row(0, 1, 4));
  arm[36] = gun_row(0, 2, 9);
  arm[36].delivery = 0;
  Fight f(arm);
  f.setup({-1, -1, -1, -1});
  const WeaponSlot& s4 = f.slot(4);
  EXPECT_EQ(s4.weapon, &f.data->weapon_tables.arm[36]);
  EXPECT_EQ(s4.weapon_id, 36);
  // The built-in weapon sits at index 4 of the array but carries slot number 0, so code must not
  // take this field for its index.
  EXPECT_EQ(s4.slot, 0);
  EXPECT_EQ(s4.ammo, 9 * k1);
  EXPECT_EQ(s4.range_max, 0);
  EXPECT_EQ(f.slot(3).slot, 3);
  EXPECT_EQ(f.slot(3).weapon, nullptr);
  // 4 whole degrees: 4 << 16 times 763,549,742, shifted by 22 and rounded.
  EXPECT_EQ(s4.spread, static_cast<Angle>(47721859));
}

TEST(WeaponSlots, VolleyFiresEveryShotWhileAmmunitionLasts) {
  struct Case {
    int32_t ammo, shots_out, random_after;
    Fixed ammo_after;
  };
  // Three launches draw one value each; the two later shots draw two each.
  const Case cases[] = {{3, 3, 7, 0}, {1, 1, 1, 0}};
  for (const Case& c : cases) {
    Fight f({gun_row(0, 3, c.ammo)});
    f.setup({0, -1, -1, -1});
    f.hold(0);
    fighter_weapon_step(*f.w, f.fighter(), 0);
    EXPECT_EQ(f.live_shots(), c.shots_out);
    EXPECT_EQ(f.w->random, c.random_after);
    EXPECT_EQ(f.slot(0).ammo, c.ammo_after);
    EXPECT_EQ(f.w->combat.event_count, c.shots_out);
    // The full reload is due even when the ammunition cut the volley short.
    EXPECT_EQ(f.slot(0).reload, 11);
    EXPECT_EQ(f.w->combat.shots[0].orient.m[2][2], k1) << "the first shot leaves straight";
  }
}

TEST(WeaponSlots, BehaviourTwoPaysOnceAVolleyWithOneMuzzleEvent) {
  Fight f({gun_row(2, 3, 5)});
  f.setup({0, -1, -1, -1});
  f.hold(0);
  fighter_weapon_step(*f.w, f.fighter(), 0);
  EXPECT_EQ(f.live_shots(), 3);
  // Three shots for one payment: 5.0 becomes 4.0, where a behaviour 0 volley would have gone down
  // to 2.0.
  EXPECT_EQ(f.slot(0).ammo, 4 * k1);
  EXPECT_EQ(f.w->combat.event_count, 1);
  // No shot left (full pool): the volley costs nothing.
  Fight g({gun_row(2, 3, 5)});
  g.setup({0, -1, -1, -1});
  g.fill_pool();
  g.hold(0);
  fighter_weapon_step(*g.w, g.fighter(), 0);
  EXPECT_EQ(g.slot(0).ammo, 5 * k1);
}

TEST(WeaponSlots, ARecordsHugeVolleyEndsWithThePoolOrTheAmmunition) {
  struct Case {
    int32_t free_shots, ammo, live_after;
  };
  // A fight record's shot count of 2^30: the volley stops once nothing more can fly.
  const Case cases[] = {{2, 30, 1024}, {1024, 4, 4}};
  for (const Case& c : cases) {
    Fight f({gun_row(0, 3, c.ammo)});
    f.setup({0, -1, -1, -1});
    f.fill_pool();
    for (int i = 0; i < c.free_shots; ++i) f.w->combat.shots[i].state = 0;
    // Written after setup, which would have put the row's count of 3 here. The loop has to stop at
    // the first shot it cannot launch or pay for, since running out 2^30 rounds would stall the
    // step.
    f.slot(0).shots = 1 << 30;
    f.hold(0);
    fighter_weapon_step(*f.w, f.fighter(), 0);
    EXPECT_EQ(f.live_shots(), c.live_after) << c.free_shots;
  }
}

TEST(WeaponSlots, ReloadIsTheNextOddNumberAboveTheRefireTime) {
  // The refire time is rounded up to an even number and one is added: 10 gives 10 + 1, 11 gives 12
  // + 1 and 0 gives 1.
  for (auto [refire, reload] : {std::pair{10, 11}, {11, 13}, {0, 1}}) {
    WeaponRow row = gun_row(0, 1, 5);
    row.refire_frames = refire;
    Fight f({row});
    f.setup({0, -1, -1, -1});
    f.hold(0);
    fighter_weapon_step(*f.w, f.fighter(), 0);
    EXPECT_EQ(f.slot(0).reload, reload);
    fighter_weapon_step(*f.w, f.fighter(), 0);  // held: counts down, no shot
    // The step that brings the count to 0 does not fire as well. With a refire time of 0 the
    // second step takes 1 to 0; a shot in that same step would have set it back to 1.
    EXPECT_EQ(f.slot(0).reload, reload - 1 > 0 ? reload - 1 : 0);
  }
}

TEST(WeaponSlots, LockOnBurstFiresEveryTenStepsOnRipeLocks) {
  WeaponRow back = gun_row(1, 4, 8);
  back.turn_min_deg = 10 * k1;
  back.delivery = 2;
  back.refire_frames = 60;
  Fight f({}, {back});
  f.setup({-1, -1, 0, -1});
  Fighter& fi = f.fighter();
  // The second field is the time a lock still needs, so 0 is ripe; the third is the kind, 0 for
  // back slot 2 and 1 for back slot 3.
  for (int j = 0; j < 4; ++j) fi.combat.locks[j] = LockSlot{1 + j, 0, 0};
  fi.combat.lock_count[0] = 4;
  std::vector<int> fired_at;
  std::vector<int32_t> targets;
  for (int step = 0; step < 45; ++step) {
    // The trigger is given in the first step alone. The three later shots come from the running
    // burst, not from the trigger.
    f.hold(2, step == 0 ? 3 : 0);
    const int before = f.live_shots();
    fighter_weapon_step(*f.w, fi, 2);
    if (f.live_shots() > before) {
      fired_at.push_back(step);
      // A claim leaves the cursor one past the record it took, so the newest shot is at next_shot
      // - 1.
      targets.push_back(f.w->combat.shots[f.w->combat.next_shot - 1].target);
    }
  }
  EXPECT_EQ(fired_at, (std::vector<int>{0, 10, 20, 30}));
  EXPECT_EQ(targets, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(fi.combat.lock_count[0], 0);
  EXPECT_EQ(f.slot(2).burst_on, 0);
  // Each missile pays for itself, 8.0 - 4 * 1.0, unlike the paid-once volley of behaviour 2.
  EXPECT_EQ(f.slot(2).ammo, 4 * k1);
  EXPECT_TRUE(fi.chatter_events & (uint64_t{1} << 32));
}

TEST(WeaponSlots, TakeLockTargetOnlyForBackSlotsAndRipeLocks) {
  Fighter f;
  f.combat.locks[0] = LockSlot{2, k1, 0};   // not ripe
  f.combat.locks[1] = LockSlot{40, 0, 0};   // a target outside the fighters
  f.combat.locks[2] = LockSlot{3, 0, 1};    // the other kind
  f.combat.locks[3] = LockSlot{4, 0, 0};
  f.combat.lock_pick[0] = 3;
  f.combat.lock_count[0] = 0;
  // Slots other than the two back mounts own no locks. They must get -1 and leave the ripe lock
  // untouched for slot 2, as the next line checks.
  for (int n : {0, 1, 4}) EXPECT_EQ(fighter_take_lock_target(f, n), -1);
  EXPECT_EQ(f.combat.locks[3].target, 4);
  EXPECT_EQ(fighter_take_lock_target(f, 2), 4);
  EXPECT_EQ(f.combat.locks[3].target, -1);
  EXPECT_EQ(f.combat.locks[3].kind, 0);
  EXPECT_EQ(f.combat.lock_pick[0], -1);
  // The count was already 0 when the lock was taken and must not drop below it.
  EXPECT_EQ(f.combat.lock_count[0], 0);
  // Slot 3 takes the kind 1 lock that slot 2 had to pass over.
  EXPECT_EQ(fighter_take_lock_target(f, 3), 3);
}

// Growth of 1 a step to a length of 3, with energy for 3 steps: the beam reaches its full length
// in the very step that empties it.
WeaponRow beam_row() {
  WeaponRow r = gun_row(5, 1, 3);
  r.beam_length = 3 * k1;
  r.beam_rate = k1;
  r.recharge_frames = {10 * k1, 0, 0, 99, 1};
  return r;
}

TEST(WeaponSlots, BeamGrowsToItsLengthLingersThenRecharges) {
  Fight f({beam_row()});
  f.setup({0, -1, -1, -1});
  WeaponSlot& s = f.slot(0);
  f.hold(0);
  std::vector<Fixed> lengths;
  for (int i = 0; i < 3; ++i) {
    fighter_weapon_step(*f.w, f.fighter(), 0);
    ASSERT_GE(s.shot, 0);
    lengths.push_back(f.w->combat.shots[s.shot].pos.z);
  }
  EXPECT_EQ(lengths, (std::vector<Fixed>{k1, 2 * k1, 3 * k1}));
  EXPECT_EQ(s.ammo, 0);
  EXPECT_EQ(s.reload, 3);
  // Out of energy: it lives while its count is above 1 (3 -> 2, 2 -> 1 ends it).
  fighter_weapon_step(*f.w, f.fighter(), 0);
  EXPECT_GE(s.shot, 0);
  EXPECT_EQ(f.w->combat.shots[s.shot].pos.z, 3 * k1);
  // The step that ends the beam also puts in the first part of the recharge, so the ammunition is
  // already 9,830 and not 0 after it.
  fighter_weapon_step(*f.w, f.fighter(), 0);
  EXPECT_EQ(s.shot, -1);
  EXPECT_EQ(f.live_shots(), 0);
  // Recharge: 3.0 over twice 10 steps, 9,830 (0.15 rounded down) a step, so
  // 20 steps leave it 8 short; only a full charge restarts it.
  EXPECT_EQ(s.ammo, 9830);
  for (int i = 0; i < 19; ++i) fighter_weapon_step(*f.w, f.fighter(), 0);
  EXPECT_EQ(s.ammo, 196600);
  EXPECT_EQ(s.shot, -1) << "a partial charge does not start the beam";
  // The charge stands at 196,600 of 196,608. Another 9,830 would overshoot, so it is cut to
  // exactly 3.0, and the beam restarts one step later with the trigger held all along.
  fighter_weapon_step(*f.w, f.fighter(), 0);
  EXPECT_EQ(s.ammo, 3 * k1);
  fighter_weapon_step(*f.w, f.fighter(), 0);
  EXPECT_GE(s.shot, 0);
}

TEST(WeaponSlots, BeamStartWithAFullPoolChangesNothing) {
  Fight f({beam_row()});
  f.setup({0, -1, -1, -1});
  f.fill_pool();
  f.hold(0);
  fighter_weapon_step(*f.w, f.fighter(), 0);
  // The claim comes before any cost. If energy, reload or the event were dealt with first, a full
  // pool would charge the player for a beam that never appeared.
  EXPECT_EQ(f.slot(0).shot, -1);
  EXPECT_EQ(f.slot(0).ammo, 3 * k1);
  EXPECT_EQ(f.slot(0).reload, 0);
  EXPECT_EQ(f.w->combat.event_count, 0);
}

TEST(WeaponSlots, BeamWithoutRechargeTimeRefillsAtOnce) {
  WeaponRow row = beam_row();
  row.recharge_frames = {};
  Fight f({row});
  f.setup({0, -1, -1, -1});
  f.hold(0);
  fighter_weapon_step(*f.w, f.fighter(), 0);
  // Letting go ends the beam with energy still left. A recharge time of 0 cannot be divided by, so
  // the slot goes straight back to full in that same step.
  f.hold(0, 0);
  fighter_weapon_step(*f.w, f.fighter(), 0);
  EXPECT_EQ(f.slot(0).shot, -1);
  EXPECT_EQ(f.slot(0).ammo, 3 * k1);
}

TEST(WeaponSlots, BrokenOrUnusableSlotSkipsEvenTheCountDown) {
  // The two flags live in different places, part_broken on the fighter and usable on the slot.
  // Either one stops the step before the count-down, so a reload of 5 stays frozen at 5.
  for (bool broken : {true, false}) {
    Fight f({gun_row(0, 1, 5)});
    f.setup({0, -1, -1, -1});
    f.slot(0).reload = 5;
    if (broken) {
      f.fighter().combat.part_broken[0] = 1;
    } else {
      f.slot(0).usable = 0;
    }
    f.hold(0);
    fighter_weapon_step(*f.w, f.fighter(), 0);
    EXPECT_EQ(f.slot(0).reload, 5);
    EXPECT_EQ(f.live_shots(), 0);
  }
}

TEST(WeaponSlots, MeleeStrikeLivesWhileTheSwingLasts) {
  Fight f({gun_row(6, 1, 1)});
  f.setup({0, -1, -1, -1});
  Fighter& fi = f.fighter();
  EXPECT_EQ(fi.combat.triggers[0].aims, 0);
  fi.state = 0;
  fi.on_ground = 1;
  // A strike starts from the raising flag; trigger_code is never set in this test.
  fi.combat.triggers[0].raising = 1;
  fighter_weapon_step(*f.w, fi, 0);
  WeaponSlot& s = f.slot(0);
  ASSERT_EQ(s.shot, 0);
  EXPECT_EQ(f.w->combat.shots[0].weapon, 0);
  EXPECT_EQ(fi.state, 9);
  EXPECT_EQ(fi.clip, 23);
  EXPECT_EQ(fi.combat.melee_armed, 1);
  EXPECT_EQ(fi.combat.track_shot, 0);
  EXPECT_EQ(s.range_max, 15 * k1);
  // With the flag gone, what keeps the strike alive is the fighter's state 9. Once that state is
  // left, the next weapon step frees the shot record and clears both melee_armed and track_shot.
  fi.combat.triggers[0].raising = 0;
  fighter_weapon_step(*f.w, fi, 0);
  EXPECT_EQ(s.shot, 0) << "kept while the fighter swings";
  fi.state = 0;  // the swing ended
  fighter_weapon_step(*f.w, fi, 0);
  EXPECT_EQ(s.shot, -1);
  EXPECT_EQ(f.live_shots(), 0);
  EXPECT_EQ(fi.combat.melee_armed, 0);
  EXPECT_EQ(fi.combat.track_shot, -1);
  // A busy fighter starts no strike, but the claim still moves the cursor.
  fi.state = 6;
  fi.combat.triggers[0].raising = 1;
  const int32_t cursor = f.w->combat.next_shot;
  fighter_weapon_step(*f.w, fi, 0);
  EXPECT_EQ(s.shot, -1);
  EXPECT_EQ(f.w->combat.next_shot, cursor + 1);
}

// Only an arm mount has an attack clip to swing a melee weapon with.
TEST(WeaponSlots, BuildCheckRefusesAMeleeWeaponOnABackMount) {
  // Row 0 is melee in both tables and back row 1 is a gun, so the same number 0 passes on an arm
  // and fails on the back.
  Fight f({gun_row(6, 1, 1)}, {gun_row(6, 1, 1), gun_row(0, 1, 1)});
  struct Case {
    std::array<int32_t, 4> weapons;
    const char* error;
  } cases[] = {
      {{0, 0, 1, 1}, ""},
      {{0, 0, 0, 1}, "build 12: melee weapon 0 on back mount 2"},
      {{-1, -1, 1, 0}, "build 12: melee weapon 0 on back mount 3"},
      {{-1, -1, -1, 7}, "build 12: melee weapon 7 on back mount 3"},  // out of range reads row 0
  };
  for (const Case& c : cases) {
    BuildParts b;
    std::copy(c.weapons.begin(), c.weapons.end(), b.weapon);
    std::string error;
    // The expected text doubles as the verdict: an empty string means that the check must pass and
    // leave error empty.
    EXPECT_EQ(fighter_check_build_weapons(*f.data, 12, b, error), *c.error == 0) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(WeaponSlots, ReachOfStraightAcceleratingAndLobbedWeapons) {
  WeaponSlot s;
  WeaponRow row = gun_row(0, 1, 1);
  // The slot only points at the row, so later edits to row.delivery and row.behavior change the
  // case without a new set-up. The row has to outlive the slot.
  s.weapon = &row;
  s.shot_life = 10;
  s.shot_speed = 2 * k1;
  fighter_weapon_range(s);
  EXPECT_EQ(s.range_max, 20 * k1);
  // From speed 1 to 3 at 1 a step: 2 steps (1*2 + 4/2), then 8 at the top.
  s.shot_speed = k1;
  s.beam_rate = k1;
  s.beam_length = 3 * k1;
  fighter_weapon_range(s);
  EXPECT_EQ(s.range_max, 2 * k1 + 2 * k1 + 24 * k1);
  row.delivery = 1;
  s.slot = 2;
  s.blast_radius_end = 2 * k1;
  fighter_weapon_range(s);
  EXPECT_EQ(s.range_max, 7 * k1);
  EXPECT_EQ(s.range_min, 0);
  row.behavior = 6;
  fighter_weapon_range(s);
  // Melee reach is a flat 15.0, whatever life, speed and acceleration are still in the slot from
  // the cases before.
  EXPECT_EQ(s.range_max, 15 * k1);
}

}  // namespace

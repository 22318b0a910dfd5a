// Lock-on on a hand-made hud: the viewer looks down +z from the origin, its
// sight of fighter 1 written by hand, so each rule is fed exactly.
#include "src/world/combat/lock_on.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/world/fighter.h"
#include "src/world/part_tables.h"
#include "src/world/world.h"

namespace lock_on_test {

// Feeds fighter_lock_on_step a hand-written view of one enemy and follows the reticle, the
// back-mount locks and the melee lock from step to step. Locks advance on even steps only and are
// reported one even step after they finish, so the tests depend on how many steps have run,
// starting from an even one.
constexpr Fixed k1 = kFixedOne;

// The camera looks along +z with y up, and seen[0] = 1 names fighter 1 as the one enemy in view,
// 10.0 ahead. No mount is armed, so a test gets only the kind of lock it arms.
struct Locks {
  std::unique_ptr<World> w = std::make_unique<World>();
  WeaponRow melee_row;
  Locks() {
    for (int i = 0; i < 2; ++i) {
      Fighter& f = w->fighters[i];
      f.active = 1;
      f.slot = i;
      f.camera.camera_target = {0, 0, k1};
      f.camera.camera_up = {0, k1, 0};
      f.aim_point = {0, 0, 64 * k1};
    }
    me().combat.lock_time = 1;
    me().combat.lock_box_b[0] = me().combat.lock_box_b[1] = k1 / 4;
    FighterHud& h = hud();
    h.seen[0] = 1;
    h.seen_count = 1;
    h.sight[1].distance = 10 * k1;
    h.sight[1].on_screen = 1;
    w->fighters[1].combat.target_point = {0, 0, 10 * k1};
    melee_row.behavior = 6;
  }
  Fighter& me() { return w->fighters[0]; }
  FighterHud& hud() { return w->huds[0]; }
  void arm_back_mount() {
    WeaponSlot& m = me().combat.weapons[2];
    m.usable = m.fitted = 1;
    m.ammo = 4 * k1;
    me().combat.lock_max[0] = 2;
  }
  void arm_melee() {
    WeaponSlot& m = me().combat.weapons[0];
    m.usable = m.fitted = 1;
    m.weapon = &melee_row;
  }
  // Only fighter 0 is stepped. The counter must advance afterwards, since its parity decides
  // whether the locks are worked on.
  void step() {
    fighter_lock_on_step(*w, me());
    ++w->step;
  }
};

// In raw units 0.1 is 6554, more than the 3277 to go, so the reticle lands without overshooting;
// 0.02 is 1311, and 10000 - 1311 = 8689 on the way back.
TEST(LockOn, ReticleGlidesAtTheChipsSpeed) {
  struct Case {
    int32_t rate, reticle_target, start_dx;
    Fixed after;
  };
  const Case cases[] = {
      {999, 1, 0, 3277},     // 0.05 away at speed 0.1: lands
      {0, 1, 0, 1311},       // speed 0.02: moves that far
      {0, -1, 10000, 8689},  // no target: drifts back to the aim point
      {-1000, -1, 0, 0},     // a record's rate gives no speed: on the aim point it stays
  };
  for (const Case& c : cases) {
    Locks l;
    l.me().combat.lock_rate = c.rate;
    l.me().combat.reticle_dx = c.start_dx;
    l.hud().reticle_target = c.reticle_target;
    l.hud().sight[1].screen_x = 3277;
    l.step();
    EXPECT_EQ(l.me().combat.reticle_dx, c.after) << c.rate;
  }
}

TEST(LockOn, TrackPointLiesUnderACentredReticle) {
  Locks l;
  l.step();
  const FixedVec3 t = l.me().combat.track_point;
  EXPECT_EQ(t.x, 0);
  EXPECT_EQ(t.y, 0);
  // The aim point is 64.0 ahead and the reticle has no offset, so both must agree; 2 raw units
  // allow for rounding.
  EXPECT_NEAR(t.z, 64 * k1, 2);
}

TEST(LockOn, BackLockOfOneStepCompletesInTheStepThatStartsIt) {
  Locks l;
  l.arm_back_mount();
  l.step();  // even
  const LockSlot& s = l.me().combat.locks[0];
  EXPECT_EQ(s.target, 1);
  EXPECT_EQ(s.timer, 0);
  EXPECT_EQ(l.me().combat.lock_pick[0], -1);
  EXPECT_EQ(l.me().combat.lock_count[0], 1);
  ASSERT_EQ(l.w->combat.event_count, 1);
  EXPECT_EQ(l.w->combat.events[0].kind, kEventLockDone);
  EXPECT_EQ(l.w->combat.events[0].value, 1);
  EXPECT_EQ(l.me().combat.locked_on[1], 0);
  EXPECT_EQ(l.w->huds[1].locking_me[0], 0) << "fighter 1's hud is written by its own step";
  l.step();  // odd: nothing changes
  EXPECT_EQ(l.me().combat.locked_on[1], 0);
  l.step();  // even: reported finished; the second lock starts on the same fighter
  EXPECT_EQ(l.me().combat.locked_on[1], 1);
  EXPECT_EQ(l.hud().locked_on[1], 1);
  EXPECT_EQ(l.me().combat.lock_count[0], 2);
  // Fighter 1's own step reads the lock that fighter 0 holds and writes it to fighter 1's hud,
  // under the index of the one locking.
  fighter_lock_on_step(*l.w, l.w->fighters[1]);
  EXPECT_EQ(l.w->huds[1].locking_me[0], 1);
}

TEST(LockOn, CamouflageOrAnEmptyMountDropsTheLocks) {
  for (bool camo : {true, false}) {
    Locks l;
    l.arm_back_mount();
    l.step();
    // Passes the odd step, so that the change below is met by an even one.
    l.step();
    if (camo) {
      l.w->fighters[1].camo.camo_state = 4;
    } else {
      l.me().combat.weapons[2].ammo = 0;
    }
    l.step();
    EXPECT_EQ(l.me().combat.locks[0].target, -1) << camo;
    EXPECT_EQ(l.me().combat.lock_count[0], 0) << camo;
    EXPECT_EQ(l.me().combat.locked_on[1], 0) << camo;
  }
}

TEST(LockOn, MeleeLockTakesTwoEvenStepsAndDropsBeyondAQuarterTurn) {
  Locks l;
  l.arm_melee();
  l.step();
  EXPECT_EQ(l.me().combat.melee_lock.target, 1);
  EXPECT_EQ(l.me().combat.melee_locked, 0);
  l.step();
  l.step();
  EXPECT_EQ(l.me().combat.melee_locked, 1);
  EXPECT_EQ(l.me().combat.track_fighter, 1);
  EXPECT_EQ(l.hud().melee_locked, 1);
  l.step();
  l.step();
  EXPECT_EQ(l.me().combat.locked_on[1], 1);
  // Just over a quarter turn in radians: pi / 2 * 65536 is about 102,944.
  l.hud().sight[1].yaw = 102945;
  l.step();
  l.step();
  EXPECT_EQ(l.me().combat.melee_lock.target, -1);
  EXPECT_EQ(l.me().combat.melee_locked, 0);
}

// A distance of 22.0 lies between the two ranges: seat 0 still gets the lock, seat -1 does not.
TEST(LockOn, MeleeRangeIsShorterForAComputerFighter) {
  for (auto [seat, target] : {std::pair{0, 1}, {-1, -1}}) {
    Locks l;
    l.arm_melee();
    l.me().seat = seat;
    l.hud().sight[1].distance = 22 * k1;
    l.step();
    EXPECT_EQ(l.me().combat.melee_lock.target, target) << seat;
  }
}

}  // namespace lock_on_test

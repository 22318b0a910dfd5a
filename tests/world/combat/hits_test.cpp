// Shot hits and weapon damage on hand-placed fighters. The random table is
// not loaded here, so every draw is 0: shields hold for any chance above 0,
// criticals and breaks land for any chance above 0; the draws are counted
// off the World's index.
#include "src/world/combat/hits.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/world/fighter.h"
#include "src/world/part_tables.h"
#include "src/world/world.h"

namespace hits_test {

constexpr Fixed k1 = kFixedOne;

struct Range {
  std::unique_ptr<World> w = std::make_unique<World>();
  WeaponRow gun, beam, melee;
  Range() {
    gun.behavior = 0;
    beam.behavior = 5;
    melee.behavior = 6;
    for (int i = 0; i < 6; ++i) {
      Fighter& f = w->fighters[i];
      f.active = 1;
      f.slot = i;
      f.radius = k1;
      f.combat.hit_radius = k1;
      f.combat.hit_centre = {i * 100 * k1, 0, 0};
      f.combat.facing = {0, 0, k1};
      const WeaponRow* rows[4] = {&gun, &beam, &melee, &gun};
      for (int k = 0; k < 4; ++k) {
        f.combat.weapons[k].weapon = rows[k];
        f.combat.weapons[k].damage = 10;
      }
    }
  }
  Fighter& f(int i) { return w->fighters[i]; }
  WeaponSlot& mount(int i, int k) { return f(i).combat.weapons[k]; }
};

TEST(WeaponDamage, BackCriticalBeamAndImmunity) {
  struct Case {
    const char* what;
    int mount;
    FixedVec3 dir;
    Fixed crit, shield, laser, immune;
    int32_t damage, draws;
    uint64_t chatter;
  };
  const Case cases[] = {
      {"front", 0, {0, 0, -k1}, 0, 0, 0, 0, 10, 2, 0},
      {"behind", 0, {0, 0, k1}, 0, 0, 0, 0, 30, 2, 0x80},
      {"behind, critical", 0, {0, 0, k1}, k1, 0, 0, 0, 60, 2, 0x20080},
      {"beam, reduction 0.25", 1, {0, 0, -k1}, 0, 0, 16384, 0, 8, 2, 0},
      {"shield before critical", 0, {0, 0, -k1}, k1, 1, 0, 0, 0, 1, 0x400},
      {"immune: no draw", 0, {0, 0, k1}, k1, 0, 0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Range r;
    r.f(0).combat.crit_chance = c.crit;
    r.f(1).combat.shield_chance = c.shield;
    r.f(1).combat.laser_reduction = c.laser;
    r.f(1).combat.immune = c.immune;
    const int32_t before = r.w->random;
    const int32_t d = fighter_take_weapon_damage(*r.w, r.f(1), r.mount(0, c.mount), r.f(0), 10, c.dir, true);
    EXPECT_EQ(d, c.damage) << c.what;
    EXPECT_EQ(r.w->random - before, c.draws) << c.what;
    EXPECT_EQ(r.f(1).chatter_events, c.chatter) << c.what;
    if (c.shield) {
      EXPECT_EQ(r.f(1).combat.immune, 30 * k1);
    }
  }
}

TEST(WeaponDamage, BreakRollOnACriticalAndKnockBack) {
  Range r;
  r.f(0).combat.crit_chance = k1;
  r.mount(0, 0).break_chance = 5 * k1;
  r.mount(0, 0).stagger = 3 * k1 / 2;
  r.mount(0, 0).knockback = 10 * k1;
  r.f(1).knockback_resist = 0;
  const int32_t d = fighter_take_weapon_damage(*r.w, r.f(1), r.mount(0, 0), r.f(0), 10, FixedVec3{k1, 0, 0}, true);
  EXPECT_EQ(d, 20);
  EXPECT_EQ(r.w->random, 3) << "shield, critical, break";
  EXPECT_EQ(r.f(1).combat.break_roll, 1);
  EXPECT_EQ(r.f(1).combat.break_side, 1u) << "up x facing points at +x";
  EXPECT_EQ(r.f(1).combat.stagger, 3 * k1 / 2);
  // 10.0 * 1.0 * 0.5279 along +x.
  EXPECT_EQ(r.f(1).drift.x, sim_mul(10 * k1, 34594));
}

TEST(WeaponDamage, RegisterBooksOnlyRealHits) {
  Range r;
  r.f(1).combat.kill_points = 55;
  fighter_register_hit(*r.w, r.f(0), r.f(1), 3, 7, 0);
  EXPECT_EQ(r.f(1).combat.damage_from[0], 7);
  EXPECT_EQ(r.f(1).combat.last_hit_weapon[0], 3);
  EXPECT_EQ(r.f(0).combat.score, 1);
  EXPECT_EQ(r.w->combat.event_count, 2);
  r.f(1).combat.break_roll = 1;  // this hit rolled the break: a tenth of the kill points
  fighter_register_hit(*r.w, r.f(0), r.f(1), 3, 1, 0);
  EXPECT_EQ(r.f(0).combat.score, 1 + 1 + 5);
  r.f(2).combat.alive = 0;
  fighter_register_hit(*r.w, r.f(0), r.f(2), 3, 7, 0);
  fighter_register_hit(*r.w, r.f(0), r.f(1), 3, 0, 0);
  EXPECT_EQ(r.f(2).combat.damage_from[0], 0);
  EXPECT_EQ(r.w->combat.event_count, 4);
}

Shot& fire(Range& r, int owner, int mount, FixedVec3 from, FixedVec3 to, int32_t state = 1) {
  Shot& s = r.w->combat.shots[0];
  s.weapon = owner * 5 + mount;
  s.state = state;
  s.kind = state == 3 ? 5 : 1;
  s.prev_pos = s.trail_pos = s.origin = from;
  s.pos = to;
  s.radius = 19661;
  s.damage = 10;
  return s;
}

TEST(ShotHits, GunShotStopsAtTheFirstFighterOnItsMoveButNeverItsOwner) {
  Range r;
  r.f(1).combat.hit_centre = {0, 0, 10 * k1};
  r.f(2).combat.hit_centre = {0, 0, 5 * k1};
  r.f(3).combat.hit_centre = {0, 0, 3 * k1};
  r.f(3).combat.shot_immune = k1;
  Shot& s = fire(r, 2, 0, FixedVec3{0, 0, 2 * k1}, FixedVec3{0, 0, 20 * k1});  // starts clear of fighter 0
  // Fighter 1 first shortens the move, then nothing else lies on it.
  EXPECT_EQ(world_shot_hit_fighters(*r.w, 0, true), 1);
  EXPECT_EQ(s.state, 2);
  EXPECT_EQ(s.hit_flags & 1u, 1u);
  EXPECT_EQ(r.f(1).combat.damage_from[2], 30);  // it faces along the shot: a back hit
  EXPECT_EQ(r.f(2).combat.damage_from[2], 0);
  EXPECT_EQ(r.f(3).combat.damage_from[2], 0);
}

TEST(ShotHits, BlastDamagesEveryFighterInReachOnEvenStepsOnly) {
  for (bool even : {true, false}) {
    Range r;
    r.f(1).combat.hit_centre = {k1, 0, 0};
    r.f(2).combat.hit_centre = {-k1, 0, 0};
    r.f(1).combat.durability = r.f(2).combat.durability = 50;
    Shot& s = fire(r, 0, 0, FixedVec3{}, FixedVec3{}, 3);
    s.radius = 2 * k1;
    EXPECT_EQ(world_shot_hit_fighters(*r.w, 0, even), -1);
    EXPECT_EQ(r.f(1).combat.damage_from[0], even ? 10 : 0);
    EXPECT_EQ(r.f(2).combat.damage_from[0], even ? 10 : 0);
    EXPECT_EQ((r.f(1).chatter_events & 0x8000000) != 0, even);
  }
}

TEST(ShotHits, MeleeStrikeDamagesOneFighterASwing) {
  Range r;
  r.f(1).combat.hit_centre = {0, 0, k1 / 2};
  r.f(2).combat.hit_centre = {0, 0, -k1 / 2};
  r.f(3).combat.hit_centre = {0, 0, 0};
  r.f(3).radius = 0;  // never reached
  r.f(0).combat.melee_armed = 1;
  Shot& s = fire(r, 0, 2, FixedVec3{}, FixedVec3{});
  s.trail_pos = {0, 0, -k1};
  EXPECT_EQ(world_shot_hit_fighters(*r.w, 0, false), -1);
  EXPECT_EQ(r.f(1).combat.damage_from[0], 0) << "odd steps do nothing";
  EXPECT_EQ(world_shot_hit_fighters(*r.w, 0, true), -1);
  EXPECT_EQ(r.f(1).combat.damage_from[0], 10);
  EXPECT_EQ(r.f(2).combat.damage_from[0], 0);
  EXPECT_EQ(r.f(3).combat.damage_from[0], 0);
  EXPECT_EQ(r.f(0).combat.melee_armed, 0);
  EXPECT_EQ(s.hit_flags & 1u, 1u);
}

TEST(ShotHits, SweepWithTwoEqualCornersTestsOnlyTheEdges) {
  FixedVec3 out;
  // A flat triangle just under the sphere (its normal up toward it) touches
  // it through its face, at the sphere's point toward corner A; collapsed to
  // a segment that passes beside the sphere it does not.
  const FixedVec3 a{-4 * k1, -k1 / 2, -4 * k1}, b{4 * k1, -k1 / 2, -4 * k1}, c{0, -k1 / 2, 4 * k1};
  ASSERT_TRUE(world_sweep_vs_sphere(a, b, c, FixedVec3{}, k1, out));
  EXPECT_LT(out.x, 0);
  EXPECT_LT(out.z, 0);
  EXPECT_FALSE(world_sweep_vs_sphere(a, b, b, FixedVec3{}, k1, out));
  // The far side of the face is not tested; only the edges could touch.
  EXPECT_FALSE(world_sweep_vs_sphere(a, c, b, FixedVec3{}, k1, out));
}

}  // namespace hits_test

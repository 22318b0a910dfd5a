// Combat step on an empty stage (no grid triangles, props, craft or crates): shot
// lives, blasts, freed mounts and the threat lists, worked out by hand.
#include "src/world/combat/combat_step.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/stage/stage_part.h"
#include "src/world/world.h"
#include "tests/world/stage/prop_cube.h"

namespace combat_step_test {

constexpr Fixed k1 = kFixedOne;

struct Field {
  std::unique_ptr<World> w = std::make_unique<World>();
  WeaponRow gun, missile, beam, melee;
  Field() {
    w->battle_data = std::make_shared<BattleData>();
    for (SupplyCrate& c : w->stage.crates) c.intact = 0;  // none waits at the origin
    gun.behavior = 0;
    gun.impact = 1;
    gun.impact_alt = 2;
    missile.behavior = 1;
    beam.behavior = 5;
    melee.behavior = 6;
    for (int i = 0; i < 6; ++i) {
      Fighter& f = w->fighters[i];
      f.active = 1;
      f.slot = i;
      f.pos = f.combat.hit_centre = {i * 100 * k1, 0, 0};
      const WeaponRow* rows[5] = {&gun, &missile, &beam, &melee, &gun};
      for (int k = 0; k < 5; ++k) f.combat.weapons[k].weapon = rows[k];
      f.combat.weapons[4].impact_frames = 8 * k1;
      f.combat.weapons[4].impact_damage = 30 * k1;
    }
  }
  Shot& shot(int i, int32_t weapon, uint8_t kind, int32_t state = 1) {
    Shot& s = w->combat.shots[i];
    s.weapon = weapon;
    s.kind = kind;
    s.state = state;
    s.orient.m[2][2] = k1;
    return s;
  }
  void step() {
    world_combat_step(*w);
    ++w->step;
  }
};

// A still shot from (-5, 0, 0) to (5, 0, 0): its walk's one sample lies in
// cell (0, 0, 0). Props are unit cubes about the origin (or far off) whose
// cells are set apart from their shapes; a prop is tested only when its cell
// is within one of the walk's on every axis, and of equal hits the lowest
// index wins, whether or not the step's cell index can narrow the props.
TEST(CombatStep, ShotsTestThePropsWithinACellInIndexOrder) {
  const PropShape cube = stage_test::cube_shape_fixed(k1);
  auto place = [&](StageProp& p, const FixedVec3& centre, int32_t cx, int32_t cy, int32_t cz) {
    p = StageProp{};
    p.kind = 2;
    p.cell[0] = cx, p.cell[1] = cy, p.cell[2] = cz;
    for (int k = 0; k < 12; ++k) {
      FixedVec3 n{};
      (&n.x)[k / 4] = (k / 2) % 2 ? -k1 : k1;
      FixedVec3 v[3];
      for (int c = 0; c < 3; ++c)
        v[c] = {cube.tri[k][c].x + centre.x, cube.tri[k][c].y + centre.y, cube.tri[k][c].z + centre.z};
      p.shape[k] = {v[0], v[1], v[2], n};
    }
  };
  const struct {
    int32_t cell[3];
    bool far_prop;  // a prop at cell 1000 spreads the cells past the index
    bool first_gone;
    int hit;  // the prop hit: 1, 70 or none (-1)
  } cases[] = {
      {{1, 0, 0}, false, false, 1},   {{-1, 0, 1}, false, false, 1}, {{2, 0, 0}, false, false, -1},
      {{0, 0, -2}, false, false, -1}, {{0, 1, 1}, true, false, 1},   {{0, -2, 0}, true, false, -1},
      {{1, 1, 1}, false, true, 70},   {{1, 1, 1}, true, true, 70},
  };
  for (const auto& c : cases) {
    Field f;
    StagePart& stage = f.w->stage;
    stage.prop_count = 71;
    for (int j = 0; j < 71; ++j) place(stage.props[j], {0, 100 * k1, 0}, 50, 50, 50);  // out of reach
    place(stage.props[1], {}, c.cell[0], c.cell[1], c.cell[2]);
    place(stage.props[70], {}, c.cell[0], c.cell[1], c.cell[2]);
    if (c.far_prop) place(stage.props[5], {0, 100 * k1, 0}, 1000, 0, 0);
    if (c.first_gone) stage.props[1].flags = kPropGone;
    Shot& s = f.shot(0, 0, 5);
    s.prev_pos = {-5 * k1, 0, 0};
    s.pos = {5 * k1, 0, 0};
    s.life = 10 * k1;
    f.step();
    for (int j : {1, 70})
      EXPECT_EQ((stage.props[j].flags & kPropHit) != 0, j == c.hit)
          << "cell " << c.cell[0] << "," << c.cell[1] << "," << c.cell[2] << " prop " << j;
    EXPECT_EQ(s.state, c.hit >= 0 ? 0 : 1);
  }
}

TEST(CombatStep, BlastsAgeOnEvenStepsOnly) {
  Field f;
  Shot& s = f.shot(0, 0, 5, 3);
  s.life = 5 * k1;
  f.w->step = 1;
  f.step();
  EXPECT_EQ(s.life, 5 * k1);
  f.step();
  EXPECT_EQ(s.life, 3 * k1);
  s.life = 2 * k1;  // the last even step frees it
  f.step();
  f.step();
  EXPECT_EQ(s.state, 0);
}

TEST(CombatStep, FlyingShotExpiresAtOneStepOfLifeThroughItsAlternateImpact) {
  for (auto [life, blast] : {std::pair{k1, true}, {k1 + 1, false}}) {
    Field f;
    f.w->fighters[0].combat.weapons[0].impact_frames = 6 * k1;
    Shot& s = f.shot(0, 0, 2);
    s.life = life;
    f.step();
    EXPECT_EQ(s.state, blast ? 3 : 1) << life;
    EXPECT_EQ(s.kind, blast ? 5 : 2) << life;
    if (blast) {
      EXPECT_EQ(s.life, 6 * k1);
      ASSERT_EQ(f.w->combat.event_count, 1);
      EXPECT_EQ(f.w->combat.events[0].kind, kEventImpact);
      EXPECT_EQ(f.w->combat.events[0].value, 2);
      EXPECT_EQ(f.w->combat.events[0].extra_a, 1);
    }
  }
}

TEST(CombatStep, ShotOfAnEmptyMountOrAFreeKindIsDropped) {
  Field f;
  f.w->fighters[1].combat.weapons[0].weapon = nullptr;
  Shot& a = f.shot(0, 5, 1);
  a.damage = 9;
  Shot& b = f.shot(1, 0, 0);
  Shot& c = f.shot(2, 77, 1);
  f.step();
  EXPECT_EQ(a.state, 0);
  EXPECT_EQ(a.damage, 9) << "only the state is cleared";
  EXPECT_EQ(b.state, 0);
  EXPECT_EQ(c.state, 0);
}

TEST(CombatStep, ThreatListsByBehaviourDistanceAndCapacity) {
  Field f;
  // Eleven missiles of fighter 1 at fighter 0 within 5.0, one beam of each
  // other fighter, a melee strike and a gun shot near fighter 0, one gun shot
  // just beyond 5.0.
  int i = 0;
  for (int n = 0; n < 11; ++n) {
    Shot& s = f.shot(i++, 1 * 5 + 1, 4);
    s.target = 0;
    s.life = 100 * k1;
    s.pos = {k1, 0, 0};
  }
  for (int o = 1; o < 6; ++o) f.shot(i++, o * 5 + 2, 1).pos = {o * 100 * k1, 0, 0};
  Shot& strike = f.shot(i++, 2 * 5 + 3, 1);
  strike.pos = {0, 4 * k1, 0};
  Shot& near = f.shot(i++, 3 * 5 + 0, 4);
  near.life = 100 * k1;
  near.pos = {0, 0, 4 * k1};
  Shot& far = f.shot(i++, 3 * 5 + 0, 4);
  far.life = 100 * k1;
  far.pos = {0, 0, 5 * k1};
  f.w->step = 1;  // odd: the strike is not moved or tested
  world_combat_step(*f.w);
  const ThreatLists& t = f.w->combat.threats[0];
  EXPECT_EQ(t.missile_count, 9);
  EXPECT_EQ(t.nearby_count, 1) << "missiles beyond the nine go nowhere";
  EXPECT_EQ(t.nearby[0], 17);  // after 11 missiles, 5 beams and the strike
  EXPECT_EQ(t.beam_count, 4);
  EXPECT_EQ(t.melee_count, 1);
  EXPECT_EQ(f.w->combat.threats[1].beam_count, 4) << "its own beam is not listed";
}

TEST(CombatStep, BlastSpawnsFromMountFourAtThePoint) {
  Field f;
  world_spawn_blast(*f.w, 2, FixedVec3{k1, 2 * k1, 3 * k1});
  const Shot& s = f.w->combat.shots[0];
  EXPECT_EQ(s.state, 3);
  EXPECT_EQ(s.kind, 5);
  EXPECT_EQ(s.weapon, 14);
  EXPECT_EQ(s.life, 8 * k1);
  EXPECT_EQ(s.damage, 30);
  EXPECT_EQ(s.pos.y, 2 * k1);
  f.w->fighters[3].combat.weapons[4].weapon = nullptr;
  world_spawn_blast(*f.w, 3, FixedVec3{});
  EXPECT_EQ(f.w->combat.shots[1].state, 0);
}

TEST(CombatStep, ShotBreaksAtMostOneCrateAndTheFlyingCraft) {
  StagePart stage;
  stage.craft.state = 1;
  stage.craft.route_pos = {0, 0, 20 * 65536};
  for (int c = 0; c < 3; ++c) stage.crates[c].pos = {0, 0, (5 + 3 * c) * 65536};
  FixedVec3 hit;
  EXPECT_EQ(world_shot_vs_targets(stage, FixedVec3{}, FixedVec3{0, 0, 30 * 65536}, hit), 0x180000u);
  EXPECT_EQ(stage.craft.intact, 0);
  EXPECT_EQ(stage.crates[0].intact, 0);
  EXPECT_EQ(stage.crates[0].state, 3);
  EXPECT_EQ(stage.crates[1].intact, 1);
  EXPECT_EQ(world_shot_vs_targets(stage, FixedVec3{}, FixedVec3{0, 0, 30 * 65536}, hit), 0x100000u);
  EXPECT_EQ(stage.crates[1].intact, 0);
}

TEST(CombatStep, NearestCrateNeedsARadiusBeyondIt) {
  StagePart stage;
  stage.crates[0].state = 1;
  stage.crates[0].pos = {3 * k1, 0, 0};
  stage.crates[1].state = 2;
  stage.crates[1].pos = {2 * k1, 0, 0};
  stage.crates[2].state = 4;  // gone
  EXPECT_EQ(world_nearest_crate(stage, FixedVec3{}, 0, 0), -1);
  EXPECT_EQ(world_nearest_crate(stage, FixedVec3{}, 0, 2 * k1), -1);
  EXPECT_EQ(world_nearest_crate(stage, FixedVec3{}, 0, 2 * k1 + 1), 1);
  stage.crates[1].marks[0] = 1;
  EXPECT_EQ(world_nearest_crate(stage, FixedVec3{}, 0, 4 * k1), 0);
}

}  // namespace combat_step_test

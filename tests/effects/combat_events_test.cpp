// Combat-event effects on hand-built Worlds: impacts (rows, marks, decals,
// lights, the frame), muzzle flashes and their kept emitters, destroyed
// machines, breaks, and the bounds of slots that come from a World.
#include <gtest/gtest.h>

#include <cmath>

#include "src/effects/fx_geometry.h"
#include "tests/effects/fight_fx_util.h"

using namespace fight_fx;

namespace {

TEST(CombatEvents, ImpactRowsMarksDecalsAndLights) {
  // Fixture rows: n has set 20 + n and a mark when n % 3 == 0.
  struct Case {
    const char* name;
    int32_t effect, extra_a, extra_b;
    int marks, decals, lights;
    bool set;
  } cases[] = {
      {"row with mark", 0, 0, 0, 1, 0, 0, true},
      {"row without mark", 1, 0, 0, 0, 0, 0, true},
      {"no row, still a decal", -1, 0, 0x2000, 0, 1, 0, false},
      {"outside the rows: default row", 99, 0, 0, 0, 0, 0, false},
      {"flag A 0x1 keeps the mark off", 3, 0x1, 0, 0, 0, 0, true},
      {"flag B 0x400 keeps the mark off", 3, 0, 0x400, 0, 0, 0, true},
      {"a light", 3, 0x2, 0, 1, 0, 1, true},
  };
  for (const Case& c : cases) {
    EffectsPtr fx = fixture_effects();
    auto w = world();
    fx_combat_event(*fx, *w, event(0, 0, 0, c.effect, {}, {0, kOne, 0}, c.extra_a, c.extra_b));
    EXPECT_EQ(fx->impact_mark_count, c.marks) << c.name;
    EXPECT_EQ(live_decals(*fx), c.decals) << c.name;
    EXPECT_EQ(fx->lights[0].live, c.lights) << c.name;
    EXPECT_EQ(!fx->pool.started.empty(), c.set) << c.name;
  }
}

// The impact frame: columns b, d, a with a = unit(r x d), b = unit(d x a);
// expected values from numpy.cross on the same vectors.
TEST(CombatEvents, ImpactFrameAndPushedPoint) {
  struct Case {
    FixedVec3 dir;
    int32_t value;
    float b[3], d[3], a[3], at[3];
  } cases[] = {
      // Zero direction: as if up. r = (0, 0, 1).
      {{0, 0, 0}, 0, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {1, 2, -3}},
      // World (1, 0, 0): r = (0, 1, 0), a = (0, 0, -1), b = (0, 1, 0); value 2 pushes 1.5 along d.
      {{kOne, 0, 0}, 2, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {2.5f, 2, -3}},
      // World z (0, 0, 1) is scene (0, 0, -1).
      {{0, 0, kOne}, 0, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}, {1, 2, -3}},
  };
  for (const Case& c : cases) {
    EffectsPtr fx = fixture_effects();
    auto w = world();
    fx_combat_event(*fx, *w, event(0, 0, c.value, 0, {kOne, 2 * kOne, 3 * kOne}, c.dir));
    ASSERT_FALSE(fx->pool.started.empty());
    FxEmitter* e = fx_pool_get(fx->pool, fx->pool.started[0]);
    ASSERT_NE(e, nullptr);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(e->matrix.m[k], c.b[k], 1e-6f);
      EXPECT_NEAR(e->matrix.m[4 + k], c.d[k], 1e-6f);
      EXPECT_NEAR(e->matrix.m[8 + k], c.a[k], 1e-6f);
      EXPECT_EQ(e->matrix.m[12 + k], 0.0f);  // the emitters take the frame without its point
    }
    EXPECT_NEAR(e->position.x, c.at[0], 1e-6f);
    EXPECT_NEAR(e->position.y, c.at[1], 1e-6f);
    EXPECT_NEAR(e->position.z, c.at[2], 1e-6f);
  }
}

TEST(CombatEvents, DecalSitsHalfABackAlongTheDirection) {
  EffectsPtr fx = fixture_effects();
  auto w = world();
  fx_combat_event(*fx, *w, event(0, 0, 0, -1, {0, 0, 0}, {0, 2 * kOne, 0}, 0, 0x2000));
  EXPECT_EQ(fx->decals[0].remaining, 30);
  EXPECT_FLOAT_EQ(fx->decals[0].matrix.m[13], -0.5f);
}

TEST(CombatEvents, MarkRingAndAngles) {
  EffectsPtr fx = fixture_effects();
  const float expected[] = {0, 1, 2, 3, 4, 5, 6, 7.0f - 6.28318530717958647692f};
  for (float a : expected) {
    EXPECT_NEAR(fx->impact_mark_angle, a, 1e-5f);
    fx_add_impact_mark(*fx, 0, 0.25f, kFxIdentity);
  }
  for (int i = 8; i < 100; ++i) EXPECT_EQ(fx_add_impact_mark(*fx, i, 1.0f, kFxIdentity), i + 1);
  EXPECT_EQ(fx_add_impact_mark(*fx, 100, 1.0f, kFxIdentity), 100);  // the 101st overwrites the oldest
  EXPECT_EQ(fx->impact_marks[0].variant, 100);
  EXPECT_EQ(fx->impact_mark_next, 1);
}

// A mark lies in the plane whose normal is the placement's negated y axis,
// turned by the ring's angle and scaled.
TEST(CombatEvents, MarkMatrix) {
  EffectsPtr fx = fixture_effects();
  fx->impact_mark_angle = 0.5f;
  Mat4 g = kFxIdentity;  // y up: n = (0, -1, 0)
  g.m[12] = 4.0f;
  fx_add_impact_mark(*fx, 0, 2.0f, g);
  const Mat4& m = fx->impact_marks[0].matrix;
  // X = unit((0,1,0) x n) is zero here and stays zero; Y = unit(n x X) too;
  // Z = n. Only the third column and the point remain.
  EXPECT_FLOAT_EQ(m.m[10], 0.0f);
  EXPECT_FLOAT_EQ(m.m[9], -2.0f);
  EXPECT_FLOAT_EQ(m.m[12], 4.0f);
  // A tilted placement: y along (0, 0, 1), n = (0, 0, -1): X = (-1, 0, 0), Y = (0, 1, 0).
  const Mat4 t = fx_matrix_columns({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, 0});
  fx->impact_mark_angle = 0.0f;
  fx_add_impact_mark(*fx, 0, 2.0f, t);
  const Mat4& u = fx->impact_marks[1].matrix;
  EXPECT_FLOAT_EQ(u.m[0], -2.0f);
  EXPECT_FLOAT_EQ(u.m[5], 2.0f);
  EXPECT_FLOAT_EQ(u.m[10], -2.0f);
}

TEST(CombatEvents, TwentyFirstDecalIsDropped) {
  EffectsPtr fx = fixture_effects();
  for (int i = 0; i < 21; ++i) {
    Mat4 m = kFxIdentity;
    m.m[12] = static_cast<float>(i);
    fx_add_decal(*fx, m);
  }
  EXPECT_EQ(live_decals(*fx), 20);
  EXPECT_EQ(fx->decals[19].matrix.m[12], 19.0f);
}

TEST(CombatEvents, MuzzleFlashTypes) {
  struct Case {
    int32_t flash;
    int32_t model;  // -1 none
    uint8_t quad;
    int lights;
  } cases[] = {{0, 926, 0, 1}, {1, 927, 0, 0}, {2, 1011, 0, 0}, {3, -1, 0, 0},
               {4, -1, 0, 0},  {5, 261, 1, 0}, {6, -1, 0, 0}};
  for (const Case& c : cases) {
    EffectsPtr fx = fixture_effects();
    auto w = world();
    const WeaponRow row = weapon(0, c.flash, 3);
    w->fighters[0].combat.weapons[1].weapon = &row;
    fx_combat_event(*fx, *w, event(1, 0, 1, -1, {0, kOne, 0}, {0, 0, kOne}));
    EXPECT_EQ(fx->debris_requests[0][1], 1) << c.flash;
    ASSERT_EQ(fx->queued_models.size(), c.model < 0 ? 0u : 1u) << c.flash;
    if (c.model >= 0) {
      const FxQueuedModel& q = fx->queued_models[0];
      EXPECT_EQ(q.model, c.model);
      EXPECT_EQ(q.quad, c.quad);
      // Scene direction (0, 0, -1): t = (-1, 0, 0), u = (0, 1, 0); scaled by 3 unless a quad.
      const float k = c.quad ? 1.0f : 3.0f;
      EXPECT_FLOAT_EQ(q.matrix.m[0], -k);
      EXPECT_FLOAT_EQ(q.matrix.m[5], k);
      EXPECT_FLOAT_EQ(q.matrix.m[10], -k);
      EXPECT_FLOAT_EQ(q.matrix.m[13], 1.0f);
    }
    EXPECT_EQ(fx->lights[0].live, c.lights) << c.flash;
    EXPECT_EQ(fx_handle_none(fx->fighter_fx[0].muzzles[1]), c.flash == 6) << c.flash;
  }
}

TEST(CombatEvents, MuzzleEmitterRestartsAndPicksItsSet) {
  EffectsPtr fx = fixture_effects();
  auto w = world();
  const WeaponRow row = weapon(5, 1, 8);  // a laser (no piece), effect class 8: set 37
  w->fighters[0].combat.weapons[0].weapon = &row;
  fx_combat_event(*fx, *w, event(1, 0, 0, -1));
  EXPECT_EQ(fx->debris_requests[0][0], 0);
  const FxHandle first = fx->fighter_fx[0].muzzles[0];
  FxEmitter* e = fx_pool_get(fx->pool, first);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->effect, 37);
  e->age = 9;
  e->state |= FX_RELEASED;
  e->emission = 3.0f;
  const uint32_t serial = fx->pool.serial;
  fx_combat_event(*fx, *w, event(1, 0, 0, -1));
  EXPECT_EQ(fx->fighter_fx[0].muzzles[0], first);
  EXPECT_EQ(fx->pool.serial, serial);  // restarted, not started again
  EXPECT_EQ(e->age, 0);
  EXPECT_EQ(e->emission, 0.0f);
  EXPECT_EQ(e->state & (FX_RELEASED | FX_EMITTING), FX_EMITTING);
  // An effect class above 15 keeps no emitter.
  const WeaponRow none = weapon(0, 1, 255);
  w->fighters[0].combat.weapons[2].weapon = &none;
  fx_combat_event(*fx, *w, event(1, 0, 2, -1));
  EXPECT_TRUE(fx_handle_none(fx->fighter_fx[0].muzzles[2]));
}

// Slots and weapon slots come from a World that a fight record may restore:
// both ends are checked.
TEST(CombatEvents, OutOfRangeSlotsAreIgnored) {
  EffectsPtr fx = fixture_effects();
  auto w = world();
  const int32_t bad[][2] = {{-1, 0}, {6, 0}, {0, -1}, {0, 4}, {-2147483647 - 1, 0}};
  for (const auto& b : bad) {
    fx_combat_event(*fx, *w, event(1, b[0], b[1], -1));
    if (b[0] != 0) fx_combat_event(*fx, *w, event(3, b[0], 0, -1));
    fx_combat_event(*fx, *w, event(4, b[0], b[1], -1));
    fx_mark_part_break(*fx, b[0], b[1]);
  }
  EXPECT_EQ(live_emitters(*fx), 0);
  for (const FighterFx& ff : fx->fighter_fx)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ff.arm_states[k], 0);
  fx_combat_event(*fx, *w, event(4, 5, 3, -1));
  EXPECT_EQ(fx->fighter_fx[5].arm_states[3], 1);
  EXPECT_EQ(fx->fighter_fx[5].break_timers[3], 15);
}

TEST(CombatEvents, DestroyedStartsTheWreckCloud) {
  {
    EffectsPtr fx = fixture_effects();
    auto w = world();
    w->fighters[0].pos = {kOne, 0, kOne};
    fx_combat_event(*fx, *w, event(3, 0, 0, -1));
    const FighterFx& ff = fx->fighter_fx[0];
    EXPECT_EQ(ff.follower_flag, 1);
    for (FxHandle h : ff.followers) ASSERT_TRUE(live(*fx, h));
    EXPECT_FLOAT_EQ(fx_pool_get(fx->pool, ff.followers[0])->position.y, 2.0f);
    EXPECT_EQ(live_emitters(*fx), 4);  // the three followers and set 15
  }
  {
    EffectsTable t = fixtures::fixture_effects_table();
    t.effect_sets[53].effects.clear();  // the second start finds nothing
    EffectsPtr fx = fixture_effects(t);
    auto w = world();
    fx_combat_event(*fx, *w, event(3, 0, 0, -1));
    EXPECT_TRUE(fx_handle_none(fx->fighter_fx[0].followers[1]));
    EXPECT_EQ(live_emitters(*fx), 2);  // no set 15
    EXPECT_EQ(fx->fighter_fx[0].follower_flag, 1);
  }
}

// A wreck's kills go through the owners' handles: a stale handle (its slot
// now holds another owner's emitter) frees nothing.
TEST(CombatEvents, DestroyedKillsOnlyCurrentHandles) {
  EffectsPtr fx = fixture_effects();
  auto w = world();
  FighterFx& ff = fx->fighter_fx[0];
  const FxHandle mine = fx_pool_start_set(fx->pool, 36, {}, {});
  const FxHandle other = fx_pool_start_set(fx->pool, 38, {}, {});
  ff.muzzles[0] = mine;
  ff.muzzles[1] = stale(other);
  ff.breaks[2].b[1] = stale(other);
  fx_combat_event(*fx, *w, event(3, 0, 0, -1));
  EXPECT_FALSE(live(*fx, mine));
  EXPECT_TRUE(live(*fx, other));
  for (FxHandle h : ff.muzzles) EXPECT_TRUE(fx_handle_none(h));
  EXPECT_TRUE(fx_handle_none(ff.breaks[2].b[1]));
  EXPECT_EQ(ff.breaks[2].delay_b[1], -1);
}

}  // namespace

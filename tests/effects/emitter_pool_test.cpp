// The emitter pool: the slot search over a full ring, lone free, replaceable
// and protected slots; starts of effects and sets; every accessor with a
// stale handle; release, resume and kill (a kill of a stale handle, forced
// or not, leaves the slot's new emitter alone); the emission rate; the
// particle cap; the end of a rate curve and retirement.
#include <gtest/gtest.h>

#include "tests/effects/fx_test_util.h"

namespace {

// A steady emitter (45 a second) that lives until it is released or killed.
EffectDef steady(float rate = 45.0f) {
  EffectDef d = fixtures::fixture_effects_table().defs[7];
  d.emitter_setup[9] = rate;
  d.emitter_setup[10] = 0.0f;
  return d;
}

void fill_ring(EffectsSystem& fx, uint32_t options) {
  for (int i = 0; i < kFxEmitters; ++i) {
    FxEmitter& e = fx.pool.emitters[i];
    e.live = 1;
    e.options = options;
    e.serial = 1000u + static_cast<uint32_t>(i);
  }
}

TEST(EmitterPool, FullRingGivesUpAfterAHundredSlots) {
  EffectsPtr fx = fixture_effects(one_effect_table(steady(), 0));
  fill_ring(*fx, 0);
  struct Step {
    int32_t cursor_after;
  } steps[] = {{101}, {58}, {15}};
  for (const Step& s : steps) {
    EXPECT_TRUE(fx_handle_none(fx_pool_start_effect(fx->pool, 0, {}, {})));
    EXPECT_EQ(fx->pool.cursor, s.cursor_after);
  }
  // A lone free slot at 120 is past the first start's reach; the second finds it.
  fx->pool.cursor = 0;
  fx->pool.emitters[120].live = 0;
  EXPECT_TRUE(fx_handle_none(fx_pool_start_effect(fx->pool, 0, {}, {})));
  const FxHandle h = fx_pool_start_effect(fx->pool, 0, {}, {});
  EXPECT_EQ(fx_handle_slot(h), 120);
  EXPECT_EQ(fx->pool.cursor, 121);
}

TEST(EmitterPool, ReplaceableAndProtectedSlots) {
  EffectsPtr fx = fixture_effects(one_effect_table(steady(), 0));
  // Replaceable at the cursor: taken at once, the old handle goes stale.
  fill_ring(*fx, 0x4);
  FxHandle old = (uint64_t{1005} << 32) | 5;
  fx->pool.cursor = 5;
  FxHandle h = fx_pool_start_effect(fx->pool, 0, {}, {});
  EXPECT_EQ(fx_handle_slot(h), 5);
  EXPECT_EQ(fx_pool_get(fx->pool, old), nullptr);
  EXPECT_NE(fx_pool_get(fx->pool, h), nullptr);
  // Protected slots are passed and counted; the scan takes the replaceable
  // slot beyond them.
  fill_ring(*fx, 0x80000);
  fx->pool.emitters[140].options = 0x4;
  fx->pool.cursor = 0;
  EXPECT_EQ(fx_handle_slot(fx_pool_start_effect(fx->pool, 0, {}, {})), 140);
  // All protected but one plain slot at the cursor: a whole turn, then the
  // first slot that is not protected ends the search.
  fill_ring(*fx, 0x80000);
  fx->pool.emitters[7].options = 0;
  fx->pool.cursor = 7;
  EXPECT_TRUE(fx_handle_none(fx_pool_start_effect(fx->pool, 0, {}, {})));
  EXPECT_EQ(fx->pool.cursor, 8);
}

TEST(EmitterPool, StartsOfEffectsAndSets) {
  EffectsPtr fx = fixture_effects();
  struct Bad {
    int32_t effect;
  } bad[] = {{-1}, {62}, {1000}};
  for (const Bad& b : bad) EXPECT_TRUE(fx_handle_none(fx_pool_start_effect(fx->pool, b.effect, {}, {})));
  EXPECT_TRUE(fx_handle_none(fx_pool_start_set(fx->pool, 79, {}, {})));
  EXPECT_TRUE(fx_handle_none(fx_pool_start_set(fx->pool, -1, {}, {})));
  EXPECT_EQ(fx_pool_live_count(fx->pool), 0);
  // Effect 5's second item lacks bit 0x2: one emitter only.
  const FxHandle h = fx_pool_start_set(fx->pool, 5, {1, 2, 3}, {0, 2, 3});
  ASSERT_FALSE(fx_handle_none(h));
  EXPECT_EQ(fx_pool_live_count(fx->pool), 1);
  ASSERT_EQ(fx->pool.started.size(), 1u);
  EXPECT_EQ(fx->pool.started[0], h);
  const FxEmitter* e = fx_pool_get(fx->pool, h);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->serial, 0u);
  EXPECT_EQ(h >> 32, 0u);
  EXPECT_EQ(e->position.x, 1.0f);
  EXPECT_EQ(e->previous.x, 0.0f);
  EXPECT_EQ(e->options, fixtures::fixture_effect_options(5));
  EXPECT_EQ(e->state, FX_EMITTING);
  EXPECT_EQ(e->rate_override, -1.0f);
  // The random state hashes the serial with the pool's seed (1 for seed 0).
  uint32_t x = (0u * 0x9e3779b9u) ^ 1u;
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  EXPECT_EQ(e->random, x);
  // An item whose particle is past the definitions is skipped.
  EffectsTable t = fixtures::fixture_effects_table();
  t.effects[0].emitters = {{0x2, 99}};
  EffectsPtr other = fixture_effects(t);
  EXPECT_TRUE(fx_handle_none(fx_pool_start_effect(other->pool, 0, {}, {})));
}

TEST(EmitterPool, StaleHandlesChangeNothing) {
  EffectsPtr fx = fixture_effects(one_effect_table(steady(), 0));
  const FxHandle first = fx_pool_start_effect(fx->pool, 0, {}, {});
  fx_pool_kill(fx->pool, first, 0);
  fx->pool.cursor = 0;
  const FxHandle second = fx_pool_start_effect(fx->pool, 0, {4, 4, 4}, {4, 4, 4});
  ASSERT_EQ(fx_handle_slot(first), fx_handle_slot(second));
  ASSERT_NE(first, second);
  FxEmitter* e = fx_pool_get(fx->pool, second);
  ASSERT_NE(e, nullptr);
  const FxEmitter before = *e;
  Mat4 m = kFxIdentity;
  m.m[12] = 9;
  fx_pool_set_position(fx->pool, first, {9, 9, 9});
  fx_pool_set_previous(fx->pool, first, {9, 9, 9});
  fx_pool_set_centre(fx->pool, first, {9, 9, 9});
  fx_pool_set_matrix(fx->pool, first, m);
  fx_pool_release(fx->pool, first);
  fx_pool_resume(fx->pool, first);
  EXPECT_EQ(fx_pool_get(fx->pool, first), nullptr);
  EXPECT_EQ(std::memcmp(&before, e, sizeof before), 0);
  // A forced kill of the stale handle frees nothing either.
  fx_pool_kill(fx->pool, first, 1);
  EXPECT_EQ(fx_pool_slot_live(fx->pool, fx_handle_slot(second)), 1);
  EXPECT_NE(fx_pool_get(fx->pool, second), nullptr);
  // Slots past the ring, and -1, are ignored.
  EXPECT_EQ(fx_pool_slot_live(fx->pool, 144), 0);
  EXPECT_EQ(fx_pool_slot_live(fx->pool, -1), 0);
  fx_pool_set_visible(fx->pool, -1, 0);
  fx_pool_set_visible(fx->pool, 144, 0);
  EXPECT_EQ(std::memcmp(&before, e, sizeof before), 0);
  fx_pool_set_visible(fx->pool, fx_handle_slot(second), 0);
  EXPECT_TRUE(e->options & FX_OPT_HIDDEN);
  fx_pool_set_visible(fx->pool, fx_handle_slot(second), 1);
  EXPECT_FALSE(e->options & FX_OPT_HIDDEN);
}

TEST(EmitterPool, RateReleaseResumeAndKill) {
  EffectsPtr fx = fixture_effects(one_effect_table(steady(45.0f), 0));
  const FxHandle h = fx_pool_start_effect(fx->pool, 0, {}, {});
  FxEmitter* e = fx_pool_get(fx->pool, h);
  fx_pool_release(fx->pool, h);  // not yet emitted: nothing
  EXPECT_EQ(e->state, FX_EMITTING);
  for (int i = 0; i < 3; ++i) fx_pool_update(fx->pool);
  EXPECT_EQ(e->age, 3);
  EXPECT_TRUE(e->state & FX_EMITTED);
  fx_pool_release(fx->pool, h);
  EXPECT_EQ(e->state & (FX_EMITTING | FX_RELEASED), FX_RELEASED);
  fx_pool_resume(fx->pool, h);
  EXPECT_EQ(e->state & (FX_EMITTING | FX_RELEASED), FX_EMITTING);
  fx_pool_kill(fx->pool, h, 0);
  EXPECT_EQ(fx_pool_slot_live(fx->pool, fx_handle_slot(h)), 0);
  EXPECT_EQ(live_particles(*e), 0);
}

TEST(EmitterPool, FortyFiveASecondEmitsOneThenTwo) {
  EffectDef d = steady(45.0f);
  d.life = 10.0f;  // nothing dies during the test
  EffectsPtr fx = fixture_effects(one_effect_table(d, 0));
  const FxHandle h = fx_pool_start_effect(fx->pool, 0, {}, {});
  const FxEmitter* e = fx_pool_get(fx->pool, h);
  int before = 0;
  for (int want : {1, 2, 1, 2, 1, 2}) {
    fx_pool_update(fx->pool);
    EXPECT_EQ(e->particle_count - before, want);
    before = e->particle_count;
  }
}

TEST(EmitterPool, ParticleCapAndRetirement) {
  EffectDef d = steady(3000.0f);  // 100 owed a step
  d.life = 10.0f;
  EffectsPtr fx = fixture_effects(one_effect_table(d, 0));
  const FxHandle h = fx_pool_start_effect(fx->pool, 0, {}, {});
  FxEmitter* e = fx_pool_get(fx->pool, h);
  fx_pool_update(fx->pool);
  EXPECT_EQ(e->particle_count, 100);
  fx_pool_update(fx->pool);
  EXPECT_EQ(e->particle_count, 111);  // no spawn above 110 live
  EXPECT_EQ(e->emission, 0.0f);       // the rest of what was owed is dropped
  EXPECT_EQ(live_particles(*e), 111);
  // Released, it retires at the first update without particles.
  fx_pool_release(fx->pool, h);
  for (int32_t& life : e->particles.life) life = 0;
  fx_pool_update(fx->pool);  // every particle's last step
  EXPECT_EQ(e->particle_count, 0);
  EXPECT_EQ(e->live, 0);
  EXPECT_EQ(fx_pool_get(fx->pool, h), nullptr);
}

TEST(EmitterPool, RateCurveEndStopsForGood) {
  EffectDef d = steady();
  d.rate_curve = {{0, 60}, {3, 60}, {4, 0}, {-1, 0}};
  d.life = 0.1f;  // three steps
  EffectsPtr fx = fixture_effects(one_effect_table(d, 0));
  const FxHandle h = fx_pool_start_effect(fx->pool, 0, {}, {});
  FxEmitter* e = fx_pool_get(fx->pool, h);
  int updates = 0;
  while (e->live && updates < 50) {
    fx_pool_update(fx->pool);
    ++updates;
    if (updates == 6) {
      EXPECT_EQ(e->state & FX_EMITTING, 0u);  // the closing key held at 0
      fx_pool_resume(fx->pool, h);            // resuming is allowed; the curve stops it again
    }
  }
  EXPECT_EQ(e->live, 0);
  EXPECT_LT(updates, 20);
  EXPECT_GT(updates, 5);
}

}  // namespace

namespace {

// Particles that die at their spawn step never reach the cap; a huge rate
// must still end the update, with a bounded number of spawns.
TEST(EmitterPool, HugeRateOfShortLivesEndsTheUpdate) {
  EffectDef d = steady(3e30f);
  d.life = 0.0f;
  d.life_jitter = 0.0f;
  EffectsPtr fx = fixture_effects(one_effect_table(d, 0));
  const FxHandle h = fx_pool_start_effect(fx->pool, 0, {}, {});
  const FxEmitter* e = fx_pool_get(fx->pool, h);
  for (int u = 0; u < 3; ++u) {
    fx_pool_update(fx->pool);
    EXPECT_EQ(fx->pool.billboards.size(), static_cast<size_t>(kFxSpawnLimit));
    EXPECT_EQ(e->emission, 0.0f);
    EXPECT_EQ(e->particle_count, 0);
  }
}

}  // namespace

// The effects system's storage: its construction values, the fight start's
// reset and seeds, the event gathering of a step, and each of the
// constructor's allocations failing in turn (LeakSanitizer checks that what
// was built is freed again).
#include <gtest/gtest.h>

#include <string>

#include "src/effects/effects_system.h"
#include "src/world/world.h"
#include "tests/fixtures/counting_new.h"

namespace {

// Exact float comparison, element by element: one rounding error makes it false, so it only suits
// matrices that were set to the identity, not computed.
bool is_identity(const Mat4& m) {
  for (int i = 0; i < 16; ++i)
    if (m.m[i] != kFxIdentity.m[i]) return false;
  return true;
}

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. After a failed
// create the test goes on, so a caller that dereferences the result should check it first.
EffectsPtr make() {
  EffectsPtr fx;
  std::string error;
  EXPECT_TRUE(fx_create(fx, error)) << error;
  return fx;
}

TEST(EffectsSystem, ConstructionValues) {
  const EffectsPtr fx = make();
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->random, 1u);
  EXPECT_EQ(fx->pool.seed, 1u);
  EXPECT_EQ(fx->pool.system, nullptr);
  ASSERT_NE(fx->pool.emitters, nullptr);
  // The first and last slots stand for the whole ring; initialisation that stopped early would
  // show in the last one.
  for (int e : {0, kFxEmitters - 1}) {
    const FxEmitter& em = fx->pool.emitters[e];
    EXPECT_EQ(em.live, 0);
    // A handle carries the serial in its upper 32 bits and the slot below them. The first start
    // gets serial 0, so a slot that was never used has to hold another value.
    EXPECT_EQ(em.serial, 0xFFFFFFFFu);
    EXPECT_TRUE(is_identity(em.matrix));
    EXPECT_EQ(em.rate_override, -1.0f);
    const FxParticle& p = em.particles[kFxParticles - 1];
    EXPECT_EQ(p.live, 0);
    EXPECT_EQ(p.scale[2], 1.0f);
  }
  for (const FxLight& l : fx->lights) {
    EXPECT_EQ(l.y, -1000.0f);
    EXPECT_EQ(l.radius, 0.01f);
    EXPECT_EQ(l.live, 0);
  }
  EXPECT_EQ(fx->light_next, 0);
  EXPECT_EQ(fx->light_direction.x, 0.0f);
  EXPECT_EQ(fx->light_direction.y, 1.0f);
  EXPECT_TRUE(is_identity(fx->view_matrix));
  EXPECT_EQ(fx->screen_view[0], 320.0f);
  EXPECT_EQ(fx->screen_view[3], 240.0f);
  EXPECT_EQ(fx->dim_factor, 1.0f);
  EXPECT_EQ(fx->interference_seat, -1);
  EXPECT_EQ(fx->viewed_fighter, -1);
  EXPECT_EQ(fx->assets.loaded, 0);
  EXPECT_EQ(fx->assets.particle_texture, -1);
  EXPECT_EQ(fx->stage_machinery.ending_handles[16], kFxNoHandle);
  EXPECT_EQ(fx->stage_machinery.burst_slots[2].fighter, -1);
  EXPECT_EQ(fx->fighter_fx[5].breaks[3].b[3], kFxNoHandle);
  EXPECT_EQ(fx->fighter_fx[5].breaks[3].delay_b[3], 10);
  EXPECT_EQ(fx->fighter_fx[5].wake[3], kFxNoHandle);
  EXPECT_EQ(fx->fighter_fx[5].previous_state, -1);
  EXPECT_EQ(fx->decals[19].frame, -1);
  ASSERT_NE(fx->shot_trails, nullptr);
  EXPECT_EQ(fx->shot_trails[kFxShots - 1].trail, -1);
  EXPECT_EQ(fx->shot_trails[kFxShots - 1].push_turn, 1);
  ASSERT_NE(fx->shots[1], nullptr);
  EXPECT_EQ(fx->shots[1][kFxShots - 1].weapon, -1);
}

TEST(EffectsSystem, FightStartResetsAndSeeds) {
  // Each field set below differs from its construction value, so the checks after fx_start_fight
  // can't pass on untouched state.
  const EffectsPtr fx = make();
  fx->lights[2].live = 1;
  fx->light_next = 4;
  fx->sprites[7].live = 1;
  fx->pool.emitters[3].live = 1;
  fx->pool.emitters[3].serial = 9;
  fx->update_count = 12;
  fx->combat_events.resize(40);
  fx_start_fight(*fx, 5, 3);
  EXPECT_EQ(fx->random, 3u);
  // For seed 3 this is 1876024755 + 1 = 1876024756, which still fits 32 bits. The added 1 keeps
  // the pool's seed from being 0 when the fight's seed is 0, as the second start below shows.
  EXPECT_EQ(fx->pool.seed, 3u * 625341585u + 1u);
  EXPECT_EQ(fx->pool.system, fx.get());
  EXPECT_EQ(fx->pool.emitters[3].live, 0);
  EXPECT_EQ(fx->pool.emitters[3].serial, 0xFFFFFFFFu);
  EXPECT_EQ(fx->lights[2].live, 0);
  EXPECT_EQ(fx->light_next, 0);
  EXPECT_EQ(fx->sprites[7].live, 0);
  EXPECT_EQ(fx->update_count, 0u);
  EXPECT_EQ(fx->stage, 5);
  EXPECT_TRUE(fx->combat_events.empty());
  // The list is emptied but keeps its storage, so a later fight can gather as many events without
  // allocating again.
  EXPECT_GE(fx->combat_events.capacity(), 40u);
  fx_start_fight(*fx, 0, 0);
  EXPECT_EQ(fx->pool.seed, 1u);
}

// Events wait over an even step and are taken by the odd step's update;
// combat events only in a World with BattleData.
TEST(EffectsSystem, StepGathersEventsForEveryOtherStep) {
  const EffectsPtr fx = make();
  fx_start_fight(*fx, 0, 0);
  auto w = std::make_unique<World>();
  // Only the counts are set; the events themselves keep the World's initial content, since this
  // test looks at how many are gathered and not at what they hold.
  w->stage.event_count = 2;
  w->combat.event_count = 3;
  w->step = 2;
  fx_step(*fx, *w, *w);
  EXPECT_EQ(fx->stage_events.size(), 2u);
  EXPECT_TRUE(fx->combat_events.empty());
  EXPECT_EQ(fx->steps_since_update, 1u);
  EXPECT_EQ(fx->update_count, 0u);
  w->battle_data = std::make_shared<BattleData>();
  w->step = 3;
  // A live light shows that the odd step ran the update: live is back to 0 after this single
  // fx_step. The event counts still stand at 2 and 3, so events are gathered again in this step
  // before the update empties the lists.
  fx->lights[0].live = 1;
  fx_step(*fx, *w, *w);
  EXPECT_EQ(fx->update_count, 1u);
  EXPECT_EQ(fx->steps_since_update, 0u);
  EXPECT_TRUE(fx->stage_events.empty());
  EXPECT_EQ(fx->lights[0].live, 0);
}

TEST(EffectsSystem, EachFailedAllocationUnwinds) {
  // One successful construction is measured to learn how many allocations there are, so the loop
  // keeps covering all of them when the constructor gains or loses one.
  const long before = fixtures::new_calls();
  make();
  const long allocations = fixtures::new_calls() - before;
  ASSERT_GE(allocations, 4);  // the pool, the trail slots and the two shot buffers
  for (long k = 1; k <= allocations; ++k) {
    // The pointer starts out holding a system, so the null check below proves that a failed create
    // also drops the old one. make() has to run before the failure is armed, or its own
    // allocations would use up the count.
    EffectsPtr fx = make();
    std::string error;
    fixtures::fail_new_call(k);
    EXPECT_FALSE(fx_create(fx, error)) << k;
    // Disarmed before the remaining checks, so no later allocation can be hit by the injected
    // failure.
    fixtures::fail_new_call(0);
    EXPECT_EQ(fx, nullptr) << k;
    EXPECT_EQ(error, "effects: out of memory");
  }
}

}  // namespace

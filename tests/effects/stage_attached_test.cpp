// Stage effects and attached effects on hand-built Worlds: the craft's rig
// emitters and points, its end, the ending emitters' visibility, lights and
// bursts; shot trails, bursts on their fighters, wreck lights and debris.
#include <gtest/gtest.h>

#include <cmath>

#include "src/effects/fx_geometry.h"
#include "src/world/machine/fighter_build.h"
#include "tests/effects/fight_fx_util.h"

using namespace fight_fx;

namespace {

// The fixture table with the named sets starting the steady effect 61, so
// that their emitters emit at once and outlive the test.
EffectsTable steady(std::initializer_list<int> sets) {
  EffectsTable t = fixtures::fixture_effects_table();
  for (int s : sets) t.effect_sets[static_cast<size_t>(s)].effects = {61};
  return t;
}

StageEvent stage_event(uint8_t kind, int32_t a, int32_t b = 0, FixedVec3 pos = {}, int32_t extra = 0) {
  StageEvent e;
  e.kind = kind;
  e.a = a;
  e.b = b;
  e.pos = pos;
  e.zero[0] = extra;
  return e;
}

bool released(EffectsSystem& fx, FxHandle h) {
  FxEmitter* e = fx_pool_get(fx.pool, h);
  return e && (e->state & FX_RELEASED);
}

TEST(StageEffects, RigPointsFollowTheCraftTransform) {
  EffectsPtr fx = fixture_effects();
  auto w = world();
  // Rows (0, 0, 1), (0, 1, 0), (-1, 0, 0) at (10, 0, 5): mirrored, a scene
  // point (x, y, z) goes to (z + 10, y, -x - 5).
  w->stage.craft.pose.rot = {{{0, 0, kOne}, {0, kOne, 0}, {-kOne, 0, 0}}};
  w->stage.craft.pose.t = {10 * kOne, 0, 5 * kOne};
  fx_stage_event(*fx, *w, stage_event(4, 0));
  const FxHandle h = fx->stage_machinery.rig_handles[0];
  FxEmitter* e = fx_pool_get(fx->pool, h);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->effect, 46);
  EXPECT_NEAR(e->position.x, 3.88f, 1e-5f);
  EXPECT_NEAR(e->position.y, 0.14f, 1e-6f);
  EXPECT_NEAR(e->position.z, -3.35f, 1e-5f);
  // The previous transform is still the identity.
  EXPECT_NEAR(e->previous.x, -1.65f, 1e-6f);
  // Direction (0, 0, -3) turns to (-1, 0, 0): the emitter's y axis.
  EXPECT_NEAR(e->matrix.m[4], -1.0f, 1e-6f);
  EXPECT_NEAR(e->matrix.m[5], 0.0f, 1e-6f);
  EXPECT_TRUE(fx_handle_none(fx->stage_machinery.rig_handles[2]));
  // The update moves them on with the craft and keeps this transform as the previous one.
  w->stage.craft.pose.t = {11 * kOne, 0, 5 * kOne};
  fx_step_stage(*fx, *w);
  EXPECT_NEAR(e->position.x, 4.88f, 1e-5f);
  EXPECT_NEAR(fx->stage_machinery.rig_previous.m[12], 11.0f, 1e-6f);
}

TEST(StageEffects, RigEventsReleaseAndStartTheirGroups) {
  EffectsPtr fx = fixture_effects(steady({46, 47, 48}));
  auto w = world();
  fx_stage_event(*fx, *w, stage_event(5, 0));  // group 1
  fx_stage_event(*fx, *w, stage_event(4, 0));  // group 0, releases group 1
  FxStageMachinery& s = fx->stage_machinery;
  EXPECT_FALSE(fx_handle_none(s.rig_handles[2]));
  fx_pool_update(fx->pool);  // the emitters have emitted: release takes hold
  const FxHandle group0 = s.rig_handles[0];
  fx_stage_event(*fx, *w, stage_event(4, 0));  // a second one: group 0 runs on
  EXPECT_EQ(s.rig_handles[0], group0);
  EXPECT_TRUE(released(*fx, s.rig_handles[3]));
  EXPECT_FALSE(released(*fx, group0));
  fx_stage_event(*fx, *w, stage_event(6, 0));
  fx_stage_event(*fx, *w, stage_event(2, 63));
  fx_pool_update(fx->pool);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(released(*fx, s.rig_handles[i])) << i;
}

TEST(StageEffects, SetSixtyThreeStartsAfterTheRelease) {
  EffectsPtr fx = fixture_effects();
  auto w = world();
  const uint32_t serial = fx->pool.serial;
  fx_stage_event(*fx, *w, stage_event(2, 63, 0, {kOne, 0, 0}));
  EXPECT_EQ(fx->pool.serial, serial + 1);
  ASSERT_EQ(fx->pool.started.size(), 1u);
  EXPECT_EQ(fx_pool_get(fx->pool, fx->pool.started[0])->effect, 1);  // set 63 starts effect 63 % 62
}

TEST(StageEffects, RigEndsOnceWhenTheCraftIsHeld) {
  EffectsPtr fx = fixture_effects();
  auto w = world();
  fx_stage_event(*fx, *w, stage_event(4, 0));
  const FxHandle h = fx->stage_machinery.rig_handles[0];
  w->stage.craft.state = 7;
  fx_step_stage(*fx, *w);
  EXPECT_FALSE(live(*fx, h));
  EXPECT_TRUE(fx_handle_none(fx->stage_machinery.rig_handles[0]));
  fx_stage_event(*fx, *w, stage_event(4, 0));
  fx_step_stage(*fx, *w);  // still 7: nothing killed again
  EXPECT_TRUE(live(*fx, fx->stage_machinery.rig_handles[0]));
}

// On stage 10 the ending emitters of a group without a point are only shown
// or hidden, through handles checked first: a stale handle switches nothing.
TEST(StageEffects, EndingVisibilityChecksItsHandles) {
  EffectsPtr fx = fixture_effects();
  auto w = world();
  w->stage.setup.selector = 10;
  fx_stage_event(*fx, *w, stage_event(4, 0));
  FxStageMachinery& s = fx->stage_machinery;
  for (FxHandle h : s.ending_handles) ASSERT_TRUE(live(*fx, h));
  const FxHandle b0 = s.ending_handles[5];
  FxEmitter* eb = fx_pool_get(fx->pool, b0);
  const Vec3 before = eb->position;
  // Group B's emitter 1 died and another owner's emitter took its slot.
  fx_pool_kill(fx->pool, s.ending_handles[6], 1);
  const FxHandle other = fx_pool_start_set(fx->pool, 38, {}, {});
  s.ending_handles[6] = stale(other);
  s.ending_entry[4] = 1;  // switch 2 shows group C
  w->stage.craft.pose.t = {kOne, 0, 0};
  fx_step_stage(*fx, *w);
  EXPECT_TRUE(fx_pool_get(fx->pool, b0)->options & FX_OPT_HIDDEN);  // switch 1 is 0
  EXPECT_FALSE(fx_pool_get(fx->pool, other)->options & FX_OPT_HIDDEN);
  EXPECT_TRUE(fx_handle_none(s.ending_handles[6]));
  EXPECT_EQ(eb->position.x, before.x);  // point index -1: not moved
  EXPECT_FALSE(fx_pool_get(fx->pool, s.ending_handles[10])->options & FX_OPT_HIDDEN);
  // Group A sits at the nozzle and moves with the rig.
  EXPECT_NEAR(fx_pool_get(fx->pool, s.ending_handles[0])->position.x, 1.0f, 1e-6f);
}

TEST(StageEffects, LightsOfEventsAndProps) {
  EffectsPtr fx = fixture_effects();
  auto w = world();
  fx_stage_event_after(*fx, stage_event(7, 0x12345678, 0, {0, kOne, 0}, 3 * kOne));
  EXPECT_EQ(fx->lights[0].colour, 0x12345678u);
  EXPECT_EQ(fx->lights[0].radius, 3.0f);
  w->stage.prop_count = 3;
  w->stage.props[0].phase = 2;
  w->stage.props[0].timer = 360;
  w->stage.props[1].phase = 4;  // not broken: no light
  w->stage.props[2].phase = 4;
  w->stage.props[2].flags = 0x400;
  w->stage.props[2].timer = 720;
  fx_step_stage(*fx, *w);
  EXPECT_EQ(fx->light_next, 3);
  EXPECT_GE(fx->lights[1].radius, 12.0f);
  EXPECT_LT(fx->lights[1].radius, 14.0f);
  EXPECT_GE(fx->lights[2].radius, 14.0f);
  EXPECT_LT(fx->lights[2].radius, 16.0f);
  EXPECT_EQ(fx->lights[2].colour, 0xFFFF8000u);
}

TEST(StageEffects, BurstsPickSetAndStrength) {
  struct Case {
    int32_t second;
    int32_t effect;
    float rate;
  } cases[] = {{0, 49, 2400}, {3, 49, 7200}, {5, 50, 4800}, {9, 51, 7200}};
  for (const Case& c : cases) {
    EffectsPtr fx = fixture_effects();
    fx_stage_event_after(*fx, stage_event(8, 4, c.second));
    const FxBurstSlot& slot = fx->stage_machinery.burst_slots[0];
    EXPECT_EQ(slot.fighter, 4);
    FxEmitter* e = fx_pool_get(fx->pool, slot.handle);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->effect, c.effect) << c.second;
    EXPECT_EQ(e->rate_override, c.rate) << c.second;
  }
  EffectsPtr fx = fixture_effects();
  for (int i = 0; i < 4; ++i) fx_stage_event_after(*fx, stage_event(8, i, 0));
  EXPECT_EQ(fx->stage_machinery.burst_slots[2].fighter, 2);
  EXPECT_EQ(fx_pool_live_count(fx->pool), 3);  // the fourth found no free slot
}

TEST(Attached, BurstFollowsItsFighterAndEmitsOneUpdate) {
  EffectsPtr fx = fixture_effects(steady({49}));
  auto w = world();
  w->fighters[1].pos = {2 * kOne, 0, kOne};
  fx_stage_event_after(*fx, stage_event(8, 1, 0));
  FxBurstSlot& slot = fx->stage_machinery.burst_slots[0];
  fx_step_attachments(*fx, *w);
  EXPECT_FALSE(released(*fx, slot.handle));
  EXPECT_EQ(fx_pool_get(fx->pool, slot.handle)->centre.z, -1.0f);
  fx_pool_update(fx->pool);
  fx_step_attachments(*fx, *w);
  EXPECT_TRUE(released(*fx, slot.handle));
  fx_pool_kill(fx->pool, slot.handle, 1);
  fx_step_attachments(*fx, *w);
  EXPECT_TRUE(fx_handle_none(slot.handle));
  EXPECT_EQ(slot.fighter, -1);
}

struct Shots {
  EffectsPtr fx = fixture_effects();
  std::unique_ptr<World> w = world(2);
  WeaponRow trail = weapon(0, 0, 12), plain = weapon(0, 0, 3);
  Shots() {
    w->fighters[0].combat.weapons[1].weapon = &trail;  // weapon id 1
    w->fighters[1].combat.weapons[0].weapon = &trail;  // weapon id 5
    w->fighters[1].combat.weapons[2].weapon = &plain;  // weapon id 7
  }
  void fly(int slot, int32_t weapon, int32_t x) {
    Shot& s = w->combat.shots[slot];
    s.state = 1;
    s.weapon = weapon;
    s.pos = {x * kOne, 0, 0};
  }
};

TEST(Attached, ShotTrailsStartPushAndEnd) {
  Shots t;
  t.fly(3, 1, 0);
  t.fly(4, 7, 0);   // no trail look
  t.fly(5, 30, 0);  // a weapon id past the fighters'
  fx_step_attachments(*t.fx, *t.w);
  const FxShotTrail& e = t.fx->shot_trails[3];
  ASSERT_NE(e.trail, -1);
  EXPECT_EQ(t.fx->shot_trails[4].trail, -1);
  EXPECT_EQ(t.fx->shot_trails[5].trail, -1);
  const int32_t first = e.trail;
  EXPECT_EQ(t.fx->trails[first].count, 1);
  t.fly(3, 1, 1);
  fx_step_attachments(*t.fx, *t.w);
  EXPECT_EQ(t.fx->trails[first].count, 1);  // a point every other update
  fx_step_attachments(*t.fx, *t.w);
  EXPECT_EQ(t.fx->trails[first].count, 2);
  // The slot reused by another weapon's shot: the old trail ends, a new one starts.
  t.fly(3, 5, 2);
  fx_step_attachments(*t.fx, *t.w);
  EXPECT_EQ(t.fx->trails[first].ending, 1);
  EXPECT_NE(e.trail, first);
  EXPECT_EQ(e.shot, 5);
  t.w->combat.shots[3].state = 0;
  const int32_t second = e.trail;
  fx_step_attachments(*t.fx, *t.w);
  EXPECT_EQ(t.fx->trails[second].ending, 1);
  EXPECT_EQ(e.trail, -1);
}

TEST(Attached, FiftyBusyTrailsLeaveTheShotWithout) {
  Shots t;
  for (FxTrail& tr : t.fx->trails) tr.live = 1;
  t.fly(0, 1, 0);
  fx_step_attachments(*t.fx, *t.w);
  EXPECT_EQ(t.fx->shot_trails[0].trail, -1);
  EXPECT_EQ(t.fx->shot_trails[0].started, 1);
  t.fx->trails[7].live = 0;
  fx_step_attachments(*t.fx, *t.w);
  EXPECT_EQ(t.fx->shot_trails[0].trail, -1);  // not retried for that shot
}

TEST(Attached, WreckCloudFollowsWithItsLight) {
  EffectsPtr fx = fixture_effects();
  auto w = world();
  fx_combat_event(*fx, *w, event(3, 0, 0, -1));
  w->fighters[0].pos = {0, kOne, 0};
  w->fighters[0].active = 0;  // a wreck that left still carries its cloud
  fx_step_attachments(*fx, *w);
  EXPECT_FLOAT_EQ(fx_pool_get(fx->pool, fx->fighter_fx[0].followers[2])->position.y, 3.0f);
  EXPECT_EQ(fx->lights[0].live, 1);
  EXPECT_GE(fx->lights[0].radius, 9.0f);
  EXPECT_LT(fx->lights[0].radius, 11.0f);
  fx_pool_kill(fx->pool, fx->fighter_fx[0].followers[1], 1);
  fx->lights[0].live = 0;
  fx_step_attachments(*fx, *w);
  EXPECT_EQ(fx->lights[1].live, 0);
}

struct Debris {
  EffectsPtr fx = fixture_effects();
  std::unique_ptr<World> w = world();
  WeaponRow gun = weapon(0, 3, 255);
  std::shared_ptr<BattleData> data = std::make_shared<BattleData>();
  Debris() {
    FighterBuild b;
    b.build_id = 0;
    b.muzzles[1] = {{{0, kOne, kOne}, 2}};
    b.blocks[1].attach[1] = {{{kOne, 0, 0}, 0}};
    data->builds.push_back(b);
    w->battle_data = data;
    Fighter& f = w->fighters[0];
    f.combat.weapons[1].weapon = &gun;
    f.pose.part_node_count[1] = 3;
    f.pose.part_nodes[1][2].rot = {{{kOne, 0, 0}, {0, kOne, 0}, {0, 0, kOne}}};
    f.pose.part_nodes[1][2].t = {kOne, 0, 0};
  }
};

TEST(Attached, MuzzleEventEjectsAPiece) {
  Debris t;
  fx_combat_event(*t.fx, *t.w, event(1, 0, 1, -1));
  EXPECT_EQ(t.fx->debris_requests[0][1], 1);
  fx_step_attachments(*t.fx, *t.w);
  EXPECT_EQ(t.fx->debris_requests[0][1], 0);
  const FxDebris& d = t.fx->debris[0];
  EXPECT_EQ(d.life, 40.0f);
  EXPECT_EQ(t.fx->debris_next, 1);
  // The mount point (0, 1, -1) through the node at (1, 0, 0), scaled by 2.
  EXPECT_EQ(d.matrix.m[0], 2.0f);
  EXPECT_EQ(d.matrix.m[12], 1.0f);
  EXPECT_EQ(d.matrix.m[13], 1.0f);
  EXPECT_EQ(d.matrix.m[14], -1.0f);
  EXPECT_EQ(d.previous.z, -1.0f);
  // The direction (1, 0, 0) turned about z by (k / 32767 - 0.5) x 0.1 pi,
  // k the first draw from seed 0 (38), times 0.05.
  const double a = (38.0 / 32767.0 - 0.5) * 3.14159265358979 * 0.1;
  EXPECT_NEAR(d.velocity.x, 0.05 * std::cos(a), 1e-7);
  EXPECT_NEAR(d.velocity.y, 0.05 * std::sin(a), 1e-7);
  EXPECT_EQ(d.velocity.z, 0.0f);
}

TEST(Attached, DebrisRequestsThatMakeNoPiece) {
  struct Case {
    const char* name;
    void (*spoil)(Debris&);
  } cases[] = {
      {"mount index past the lists", [](Debris& t) { t.w->fighters[0].combat.weapons[1].muzzle = 1; }},
      {"node past the part's nodes", [](Debris& t) { t.w->fighters[0].pose.part_node_count[1] = 2; }},
      {"no ejection direction", [](Debris& t) { t.data->builds[0].blocks[1].attach[1].clear(); }},
      {"every piece alive",
       [](Debris& t) {
         for (FxDebris& d : t.fx->debris) d.life = 1.0f;
       }},
  };
  for (const Case& c : cases) {
    Debris t;
    c.spoil(t);
    t.fx->debris_requests[0][1] = 1;
    fx_step_attachments(*t.fx, *t.w);
    EXPECT_EQ(t.fx->debris_requests[0][1], 0) << c.name;
    EXPECT_EQ(t.fx->debris_next, 0) << c.name;
  }
}

}  // namespace

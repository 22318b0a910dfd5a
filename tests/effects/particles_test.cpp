// Particle spawn and integration: every spawn-shape row against its set,
// the leader and its satellites, a one-second life's billboards, colour
// keys in integers, the speed clamp, the leaf flutter's floor, streak
// children up to the cap, streak and hidden billboards, the colour without
// jitter, and the mends: no NaN from a definition without mass, no undefined
// conversion from out-of-range table values.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/effects/fx_test_util.h"

namespace {

// Still particles: no speed, gravity or forces, a long life.
EffectDef still(int32_t shape, int32_t kind) {
  EffectDef d;
  d.gravity_off = true;
  d.force_a_off = d.force_b_off = true;
  d.life = 10.0f;
  d.mass = 1.0f;
  d.scale = 1.0f;
  d.speed_max = 30.0f;
  d.shape = shape;
  d.shape_kind = kind;
  d.emitter_setup[9] = 3000.0f;  // 100 a step
  return d;
}

struct Spawner {
  EffectsPtr fx;
  FxHandle h = kFxNoHandle;
  FxEmitter* e = nullptr;
  Spawner(const EffectDef& d, uint32_t options, const Vec3& at = {})
      : fx(fixture_effects(one_effect_table(d, options))) {
    h = fx_pool_start_effect(fx->pool, 0, at, at);
    e = fx_pool_get(fx->pool, h);
  }
};

bool half(float v) { return std::fabs(std::fabs(v) - 0.5f) < 1e-6f; }
bool inside(float v) { return std::fabs(v) <= 0.5f + 1e-6f; }
int halves(const Vec3& p) { return half(p.x) + half(p.y) + half(p.z); }
float radius_xz(const Vec3& p) { return std::sqrt(p.x * p.x + p.z * p.z); }
float radius(const Vec3& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

TEST(Particles, EveryShapeRowAgainstItsSet) {
  struct Row {
    int32_t shape, kind;
    bool (*in_set)(const Vec3&);
    const char* what;
  } rows[] = {
      {0, 0, [](const Vec3& p) { return radius(p) == 0.0f; }, "point"},
      {0, 2, [](const Vec3& p) { return half(p.x) && p.y == 0 && half(p.z); }, "square corner"},
      {1, 2, [](const Vec3& p) { return p.y == 0 && inside(p.x) && inside(p.z) && (half(p.x) || half(p.z)); },
       "square outline"},
      {2, 2, [](const Vec3& p) { return p.y == 0 && inside(p.x) && inside(p.z); }, "square inside"},
      {0, 3, [](const Vec3& p) { return p.y == 0 && std::fabs(radius_xz(p) - 0.5f) < 1e-6f; }, "circle"},
      {3, 3, [](const Vec3& p) { return p.y == 0 && radius_xz(p) <= 0.5f + 1e-6f; }, "disk"},
      {0, 4, [](const Vec3& p) { return halves(p) == 3; }, "cube corner"},
      {1, 4, [](const Vec3& p) { return halves(p) >= 2 && inside(p.x) && inside(p.y) && inside(p.z); }, "cube edge"},
      {2, 4, [](const Vec3& p) { return halves(p) >= 1 && inside(p.x) && inside(p.y) && inside(p.z); }, "cube face"},
      {3, 4, [](const Vec3& p) { return inside(p.x) && inside(p.y) && inside(p.z); }, "cube inside"},
      {0, 5, [](const Vec3& p) { return std::fabs(radius(p) - 0.5f) < 1e-6f; }, "sphere"},
      {3, 5, [](const Vec3& p) { return radius(p) <= 0.5f + 1e-6f; }, "ball"},
      {4, 0, [](const Vec3& p) { return radius(p) == 0.0f; }, "no point (at the emitter)"},
      {1, 1, [](const Vec3& p) { return radius(p) == 0.0f; }, "no point (kind 1)"},
      {2, 7, [](const Vec3& p) { return radius(p) == 0.0f; }, "no point (kind 7)"},
  };
  for (const Row& r : rows) {
    Spawner run(still(r.shape, r.kind), 0);
    fx_pool_update(run.fx->pool);
    ASSERT_EQ(run.e->particle_count, 100) << r.what;
    int edges[2] = {};
    for (const FxParticle& p : run.e->particles) {
      if (!p.live) continue;
      EXPECT_TRUE(r.in_set(p.position)) << r.what << ": " << p.position.x << " " << p.position.y << " " << p.position.z;
      if (r.shape == 1 && r.kind == 2) ++edges[half(p.position.x) ? 0 : 1];
    }
    if (r.shape == 1 && r.kind == 2) {
      EXPECT_TRUE(edges[0] > 10 && edges[1] > 10) << "both edge axes";
    }
  }
}

TEST(Particles, ShapeScaleAndMatrixPlaceThePoint) {
  EffectDef d = still(0, 4);
  d.emitter_setup[6] = 2.0f;
  d.emitter_setup[7] = 4.0f;
  d.emitter_setup[8] = 6.0f;
  Spawner run(d, 0, {10, 0, 0});
  Mat4 m = kFxIdentity;
  m.m[13] = 1.0f;  // up one
  fx_pool_set_matrix(run.fx->pool, run.h, m);
  fx_pool_update(run.fx->pool);
  for (const FxParticle& p : run.e->particles) {
    if (!p.live) continue;
    EXPECT_EQ(std::fabs(p.position.x - 10.0f), 1.0f);
    EXPECT_EQ(std::fabs(p.position.y - 1.0f), 2.0f);
    EXPECT_EQ(std::fabs(p.position.z), 3.0f);
  }
}

TEST(Particles, LeaderAndSatellites) {
  EffectDef d = still(5, 0);
  d.emitter_setup[9] = 60.0f;  // two a step
  d.life = 0.1f;               // satellites live three steps
  Spawner run(d, 0, {3, 4, 5});
  fx_pool_update(run.fx->pool);
  const FxParticle& leader = run.e->particles[0];
  EXPECT_EQ(leader.mode, FX_MODE_LEADER);
  EXPECT_EQ(leader.life, INT32_MAX);  // immortal, made so at its first ageing
  EXPECT_EQ(leader.position.x, 3.0f);
  const FxParticle& satellite = run.e->particles[1];
  EXPECT_EQ(satellite.mode, FX_MODE_SATELLITE);
  const float r = radius(satellite.position);
  EXPECT_TRUE(r >= 0.75f - 1e-6f && r <= 1.25f + 1e-6f) << r;
  EXPECT_EQ(run.fx->pool.billboards[1].second.x, run.fx->pool.billboards[1].position.x);  // satellites: itself
  // A leader outlives its own spawn step, where it is alone by force.
  Spawner lone(d, 0);
  lone.e->rate_override = 30.0f;  // one a step
  lone.fx->pool.defs[0].emitter_setup[9] = 30.0f;
  fx_pool_update(lone.fx->pool);
  EXPECT_EQ(lone.e->particles[0].live, 1);
  EXPECT_EQ(lone.e->particles[0].mode, FX_MODE_LEADER);
  // Released: the satellites die of age, then the leader as the only one left.
  fx_pool_release(run.fx->pool, run.h);
  int steps = 0;
  while (run.e->live && steps < 100) {
    fx_pool_update(run.fx->pool);
    ++steps;
  }
  EXPECT_EQ(run.e->live, 0);
  EXPECT_LE(steps, 6);
}

TEST(Particles, OneSecondLifeMakesThirtyOneBillboards) {
  EffectDef d = still(0, 0);
  d.life = 1.0f;
  d.emitter_setup[9] = 30.0f;  // one a step
  Spawner run(d, 0);
  fx_pool_update(run.fx->pool);
  fx_pool_release(run.fx->pool, run.h);
  size_t billboards = run.fx->pool.billboards.size();
  int updates = 1;
  while (run.e->live && updates < 100) {
    fx_pool_update(run.fx->pool);
    billboards += run.fx->pool.billboards.size();
    ++updates;
  }
  EXPECT_EQ(billboards, 31u);
}

TEST(Particles, ColourKeysInIntegersAndNoJitter) {
  EffectDef d = still(0, 0);
  d.color[0] = 1.0f;
  d.color[1] = 0.6f;
  d.color[2] = 0.2f;
  d.color[3] = 0.5f;
  d.alpha_bias = 300.0f;  // its low byte, 44, is added
  d.color_b = {{0, 10}, {2, 200}, {-1, 0}};
  d.color_time = 1;  // the age
  Spawner run(d, 0);
  fx_pool_update(run.fx->pool);
  const uint32_t* colour = &run.e->particles.colour[0];
  EXPECT_EQ(*colour & 0xFFFFFFu, (10u << 16) | (153u << 8) | 51u);  // byte 2 keyed, hsv spread 0: no jitter
  EXPECT_EQ(*colour >> 24, 44u + 127u);
  const int32_t want[] = {105, 200, 200, 200};  // ages 1..4: 10 + trunc(1 x 190 / 2), then the held 200
  for (int32_t w : want) {
    fx_pool_update(run.fx->pool);
    EXPECT_EQ((*colour >> 16) & 0xFF, static_cast<uint32_t>(w));
  }
  EXPECT_FLOAT_EQ(run.fx->pool.billboards[0].colour[0], 200.0f / 255.0f);
}

TEST(Particles, SpeedMaxZeroStopsThem) {
  EffectDef d = still(0, 0);
  d.speed = 5.0f;
  d.speed_max = 0.0f;
  d.emitter_setup[9] = 30.0f;
  Spawner run(d, 0, {1, 1, 1});
  for (int i = 0; i < 5; ++i) fx_pool_update(run.fx->pool);
  for (const FxParticle& p : run.e->particles) {
    if (p.live) {
      EXPECT_EQ(p.position.x + p.position.y + p.position.z, 3.0f);
    }
  }
}

TEST(Particles, LeafFlutterRestsOnTheFloor) {
  EffectDef d = still(0, 0);
  d.gravity_off = false;
  d.gravity[3] = 9.8f;
  d.emitter_setup[9] = 30.0f;
  Spawner run(d, 0x20000, {0, 0.5f, 0});
  fx_pool_update(run.fx->pool);
  fx_pool_release(run.fx->pool, run.h);
  const FxParticleSlots& p = run.e->particles;
  for (int i = 0; i < 200 && p.position[1][0] > 0.05f; ++i) fx_pool_update(run.fx->pool);
  ASSERT_LE(p.position[1][0], 0.05f);
  for (int i = 0; i < 3; ++i) {
    const int32_t age = p.age[0];
    fx_pool_update(run.fx->pool);
    EXPECT_EQ(p.position[1][0], 0.05f);
    EXPECT_EQ(p.spin_rate[0], 0.0f);
    EXPECT_EQ(p.age[0], age + 1);
    EXPECT_EQ(run.fx->pool.billboards.size(), 1u);
  }
}

TEST(Particles, StreakChildrenStopAtTheCap) {
  EffectDef d = still(0, 0);
  d.burst_radius = 1.0f;
  d.emitter_setup[9] = 30.0f * 13;  // 13 parents a step: 13 x 9 particles owed
  Spawner run(d, 0x1000);
  Mat4 m = kFxIdentity;  // start 0, step (0, 10, 0), spread axes z and 0 in the columns
  m.m[0] = 0;
  m.m[5] = 10;
  fx_pool_set_matrix(run.fx->pool, run.h, m);
  fx_pool_update(run.fx->pool);
  EXPECT_EQ(run.e->particle_count, 112 - 1);  // eight children each, the last cut short at 111
  EXPECT_EQ(live_particles(*run.e), 111);
  const FxParticle& parent = run.e->particles[0];
  EXPECT_FLOAT_EQ(parent.position.y, 1.0f);  // c0 + 0.1 c1
  float highest = 0;
  for (const FxParticle& p : run.e->particles) highest = std::max(highest, p.position.y);
  EXPECT_FLOAT_EQ(highest, 9.0f);  // the last child: c0 + 0.9 c1 (jitter along x and z only)
}

TEST(Particles, StreakAndHiddenBillboards) {
  struct Case {
    uint32_t options;
    size_t per_particle;
    int32_t kinds[2];
    float back;
  } cases[] = {{0x100, 2, {3, 4}, 1.0f},
               {0x200, 2, {5, 6}, 1.0f},
               {0x400, 2, {5, 6}, 0.2f},
               {0x100000, 0, {0, 0}, 0},
               {0x40000, 1, {9, 9}, 0}};
  for (const Case& c : cases) {
    EffectDef d = still(0, 0);
    d.speed = 3.0f;
    d.emitter_setup[9] = 30.0f;
    Spawner run(d, c.options);
    fx_pool_update(run.fx->pool);
    const auto& b = run.fx->pool.billboards;
    ASSERT_EQ(b.size(), c.per_particle) << c.options;
    if (c.per_particle == 0) continue;
    EXPECT_EQ(b[0].kind, c.kinds[0]);
    EXPECT_EQ(b.back().kind, c.kinds[1]);
    if (c.per_particle == 2) {
      const Vec3& v = run.e->particles[0].velocity;
      EXPECT_FLOAT_EQ(b[1].position.y, b[0].position.y - v.y * c.back);
    }
  }
}

TEST(Particles, NoMassGivesNoNaN) {
  EffectsTable t = fixtures::fixture_effects_table();
  EffectDef d = t.defs[4];  // mass 0 with force B
  d.force_a_off = false;
  d.force_a = 1.0f;
  d.forces[3] = 1.0f;
  d.rate_curve.clear();
  d.emitter_setup[9] = 90.0f;
  for (uint32_t options : {0u, 0x8000u, 0x4000u}) {
    Spawner run(d, options);
    for (int i = 0; i < 10; ++i) fx_pool_update(run.fx->pool);
    ASSERT_FALSE(run.fx->pool.billboards.empty());
    for (const FxBillboard& b : run.fx->pool.billboards) {
      EXPECT_TRUE(std::isfinite(b.position.x) && std::isfinite(b.position.y) && std::isfinite(b.position.z)) << options;
      EXPECT_TRUE(std::isfinite(b.size));
    }
  }
}

// Values far outside what the import writes convert without undefined
// behaviour (UBSan checks each cast) and leave the particle finite.
TEST(Particles, OutOfRangeTableValues) {
  EffectDef d = still(0, 0);
  d.life = 1e10f;
  d.life_jitter = -1e10f;
  d.hsv_spread[0] = 1e10f;
  d.hsv_spread[1] = -1e10f;
  d.hsv_spread[2] = 1e10f;
  d.alpha_bias = -1e10f;
  d.color[3] = 1e10f;
  d.emitter_setup[9] = 30.0f;
  for (uint32_t options : {0u, 0x20000u}) {
    Spawner run(d, options);
    for (int i = 0; i < 3; ++i) fx_pool_update(run.fx->pool);
    EXPECT_GE(run.e->particle_count, 1);
    for (const FxBillboard& b : run.fx->pool.billboards) EXPECT_TRUE(b.alpha >= 0.0f && b.alpha <= 1.0f);
  }
}

}  // namespace

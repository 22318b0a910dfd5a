// The pool update pinned to the bit: a full pool of every fixture
// definition under every emitter option (short lives that die and respawn,
// long ones at the particle cap, streaks, leaves, frozen streaks, radial
// forces, curves), moved, re-centred, turned, hidden, released and resumed
// by a fixed script over 400 updates. Each update folds the billboards, every
// particle slot and every emitter's generator into one hash, and the hashes
// match a golden file line for line (DUSK_WRITE_GOLDEN=1 writes it anew), so
// a faster update must give exactly what the plain one gave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "tests/effects/fx_test_util.h"
#include "tests/fixtures/golden_text.h"
#include "tests/fixtures/run_command.h"

namespace {

struct Hash {
  uint64_t h = 0xcbf29ce484222325ull;
  template <typename T>
  void add(const T& v) {
    const auto* b = reinterpret_cast<const unsigned char*>(&v);
    for (size_t i = 0; i < sizeof v; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
  }
  uint32_t value() const { return static_cast<uint32_t>(h ^ (h >> 32)); }
};

// Field by field: no padding in the hash.
void add_vec(Hash& h, const Vec3& v) {
  h.add(v.x);
  h.add(v.y);
  h.add(v.z);
}

uint32_t update_hash(const FxEmitterPool& pool) {
  Hash h;
  h.add(pool.billboards.size());
  for (const FxBillboard& b : pool.billboards) {
    add_vec(h, b.position);
    add_vec(h, b.second);
    h.add(b.size);
    h.add(b.colour);
    h.add(b.alpha);
    h.add(b.cell);
    h.add(b.additive);
    h.add(b.kind);
    h.add(b.spin);
  }
  for (int i = 0; i < kFxEmitters; ++i) {
    const FxEmitter& e = pool.emitters[i];
    h.add(e.live);
    if (!e.live) continue;
    h.add(e.state);
    h.add(e.random);
    h.add(e.emission);
    h.add(e.next_particle);
    h.add(e.particle_count);
    add_vec(h, e.motion);
    for (const FxParticle& p : e.particles) {
      h.add(p.live);
      if (!p.live) continue;
      h.add(p.cursors);
      h.add(p.age);
      h.add(p.life);
      h.add(p.clock);
      h.add(p.mode);
      h.add(p.particle);
      add_vec(h, p.position);
      add_vec(h, p.velocity);
      add_vec(h, p.previous);
      add_vec(h, p.gravity);
      h.add(p.spin_rate);
      h.add(p.spin);
      h.add(p.colour);
      h.add(p.size);
      h.add(p.scale);
      h.add(p.sway);
    }
  }
  return h.value();
}

// The fixture's eight definitions as they are (definitions 0..7, lives of a
// second or two) and again with long lives and a high rate (8..15), so that
// emitters of the second kind sit at the particle cap.
EffectsTable pin_table() {
  EffectsTable t = fixtures::fixture_effects_table();
  const size_t n = t.defs.size();
  for (size_t i = 0; i < n; ++i) {
    EffectDef d = t.defs[i];
    d.life = 1000.0f;
    d.rate_curve.clear();
    d.emitter_setup[9] = 3000.0f;
    t.defs.push_back(d);
  }
  for (size_t i = 0; i < n; ++i) {  // short lives emit steadily too
    t.defs[i].rate_curve.clear();
    t.defs[i].emitter_setup[9] = 200.0f + 40.0f * static_cast<float>(i);
  }
  const uint32_t options[] = {0,
                              0x8,
                              0x80,
                              0x10 | 0x20,
                              0x40,
                              0x100,
                              0x200 | 0x2000,
                              0x400 | 0x4000,
                              0x800,
                              0x1000,
                              0x8000,
                              0x10000,
                              0x20000,
                              0x40000,
                              0x80000,
                              0x100000,
                              0x8 | 0x8000 | 0x80,
                              0x400 | 0x8000,
                              0x200 | 0x4000};
  const int kinds = static_cast<int>(sizeof options / sizeof options[0]);
  t.effects.assign(kFxEmitters, {});
  for (int e = 0; e < kFxEmitters; ++e)
    t.effects[static_cast<size_t>(e)].emitters = {{0x2u | options[e % kinds], (e * 5) % 16}};
  return t;
}

TEST(PoolUpdatePin, FourHundredUpdatesMatchTheGoldenHashes) {
  EffectsPtr fx = fixture_effects(pin_table());
  FxEmitterPool& pool = fx->pool;
  std::vector<FxHandle> handles;
  for (int e = 0; e < kFxEmitters; ++e)
    handles.push_back(fx_pool_start_effect(pool, e, {0.1f * static_cast<float>(e % 12), 1, 0}, {0, 1, 0}));
  std::ostringstream out;
  size_t most = 0;
  int capped = 0;
  for (int u = 0; u < 400; ++u) {
    for (int e = 0; e < kFxEmitters; ++e) {
      const float t = static_cast<float>(u) * 0.07f + static_cast<float>(e);
      fx_pool_set_position(pool, handles[static_cast<size_t>(e)],
                           {std::cos(t) * 2, 4 + 3 * std::sin(t * 0.5f), std::sin(t) * 2});
      if (u % 40 == 7) fx_pool_set_centre(pool, handles[static_cast<size_t>(e)], {std::sin(t), 0.5f, std::cos(t)});
    }
    if (u % 50 == 10) {  // frozen streaks read the matrix columns
      const float a = static_cast<float>(u) * 0.01f;
      fx_pool_set_matrix(pool, handles[9], {{1, 0, a, 0, 0, 1, 0, 0, 0.2f, 0, 1, 0, a, 0.3f, 0, 1}});
    }
    if (u == 120) pool.ending_switch_b = 1;
    if (u == 240) pool.ending_switch_a = 1;
    if (u % 60 == 30) fx_pool_set_visible(pool, (u / 60) % kFxEmitters, u % 120 == 30 ? 0 : 1);
    if (u % 70 == 20)
      for (int e = u % 3; e < kFxEmitters; e += 9) fx_pool_release(pool, handles[static_cast<size_t>(e)]);
    if (u % 70 == 55)
      for (int e = u % 3; e < kFxEmitters; e += 9) fx_pool_resume(pool, handles[static_cast<size_t>(e)]);
    if (u == 300) fx_pool_kill(pool, handles[5], 0);
    fx_pool_update(pool);
    most = std::max(most, pool.billboards.size());
    if (u == 10)
      for (int e = 0; e < kFxEmitters; ++e) capped += pool.emitters[e].particle_count > kFxParticleCap;
    char line[16];
    std::snprintf(line, sizeof line, "%08x\n", update_hash(pool));
    out << line;
  }
  EXPECT_GT(most, 10000u);  // the script keeps the pool full
  EXPECT_GT(capped, 40);
  const std::string path = fixtures::source_path(GOLDEN_DIR) + "/pool_update_hashes.txt";
  std::string want;
  if (fixtures::golden_text(path, out.str(), want)) GTEST_SKIP() << "wrote " << path;
  const std::string got = out.str();
  ASSERT_FALSE(want.empty()) << path;
  if (got != want) FAIL() << "first difference at update " << fixtures::first_differing_line(got, want);
}

}  // namespace

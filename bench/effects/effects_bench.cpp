// One emitter-pool update with the pool full (144 emitters at the
// 111-particle cap, mixed options) against a plain loop that moves the same
// number of points and writes one 48-byte record each, timed in the same
// run: at most 4x (the "ratio" counter). And no allocation after the first
// update over 10,000 updates, counted by the replaced operator new.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "src/effects/effects_system.h"
#include "tests/fixtures/counting_new.h"
#include "tests/fixtures/effects_table.h"

namespace {

// Long-lived particles at 100 a step, so each emitter sits at the cap.
EffectsPtr full_pool() {
  EffectsPtr fx;
  std::string error;
  if (!fx_create(fx, error)) return fx;
  EffectsTable t = fixtures::fixture_effects_table();
  for (EffectDef& d : t.defs) {
    d.life = 1000.0f;
    d.rate_curve.clear();
    d.emitter_setup[9] = 3000.0f;
  }
  // The options a fight mixes; none that hides or freezes particles.
  const uint32_t options[] = {0, 0x8, 0x80, 0x100, 0x200 | 0x2000, 0x400 | 0x4000, 0x8000, 0x40000, 0x10 | 0x20};
  t.effects.assign(kFxEmitters, {});
  for (int e = 0; e < kFxEmitters; ++e) t.effects[static_cast<size_t>(e)].emitters = {{0x2u | options[e % 9], e % 7}};
  fx->table = t;
  fx_start_fight(*fx, 0, 0);
  for (int e = 0; e < kFxEmitters; ++e) fx_pool_start_effect(fx->pool, e, {0, 1, 0}, {0, 1, 0});
  for (int u = 0; u < 3; ++u) fx_pool_update(fx->pool);
  return fx;
}

struct PlainPoint {
  float position[3], velocity[3];
};
struct PlainRecord {
  float values[12];
};
static_assert(sizeof(PlainRecord) == 48);

void plain_update(std::vector<PlainPoint>& points, std::vector<PlainRecord>& out) {
  out.clear();
  for (PlainPoint& p : points) {
    for (int k = 0; k < 3; ++k) p.position[k] += p.velocity[k];
    PlainRecord r{};
    for (int k = 0; k < 3; ++k) r.values[k] = p.position[k];
    r.values[3] = p.velocity[0];
    out.push_back(r);
  }
}

void BM_PoolUpdateVsPlainLoop(benchmark::State& state) {
  EffectsPtr fx = full_pool();
  if (!fx) return state.SkipWithError("no effects system");
  int live = 0;
  for (int e = 0; e < kFxEmitters; ++e) live += fx->pool.emitters[e].particle_count;
  std::vector<PlainPoint> points(static_cast<size_t>(live));
  for (size_t i = 0; i < points.size(); ++i) points[i] = {{0, 1, 0}, {0.01f * (i % 7), 0.02f, -0.01f}};
  std::vector<PlainRecord> records;
  records.reserve(points.size());
  using clock = std::chrono::steady_clock;
  clock::duration ours{}, plain{};
  for (auto _ : state) {
    const auto t0 = clock::now();
    fx_pool_update(fx->pool);
    benchmark::DoNotOptimize(fx->pool.billboards.data());
    const auto t1 = clock::now();
    plain_update(points, records);
    benchmark::DoNotOptimize(records.data());
    const auto t2 = clock::now();
    ours += t1 - t0;
    plain += t2 - t1;
  }
  state.counters["particles"] = live;
  state.counters["ratio"] = plain.count() > 0 ? static_cast<double>(ours.count()) / plain.count() : 0;
}
BENCHMARK(BM_PoolUpdateVsPlainLoop)->Unit(benchmark::kMicrosecond);

void BM_TenThousandUpdatesAllocate(benchmark::State& state) {
  long allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    EffectsPtr fx = full_pool();
    state.ResumeTiming();
    const long before = fixtures::new_calls();
    for (int u = 0; u < 10000; ++u) fx_pool_update(fx->pool);
    allocations += fixtures::new_calls() - before;
  }
  state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_TenThousandUpdatesAllocate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

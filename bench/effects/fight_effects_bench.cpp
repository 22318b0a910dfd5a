// The fight effects' share of a fight step: fx_step over 600 steps of the
// busy six-fighter fight (tests/world/combat_fight.h, as bench/world steps
// it) against world_step on the same steps, timed apart in the same run:
// at most 0.3x (the "ratio" counter).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "src/effects/effects_system.h"
#include "src/world/world.h"
#include "src/world/world_step.h"
#include "tests/fixtures/effects_table.h"
#include "tests/world/combat_fight.h"

namespace {

constexpr int kSteps = 600;

void BM_FightEffectsVsWorldStep(benchmark::State& state) {
  const std::unique_ptr<World> start = combat_fight::busy_fight();
  const StepInput in = combat_fight::busy_input();
  auto w = std::make_unique<World>();
  auto previous = std::make_unique<World>();
  EffectsPtr fx;
  std::string error;
  if (!fx_create(fx, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  fx->table = fixtures::fixture_effects_table();
  using clock = std::chrono::steady_clock;
  clock::duration effects{}, world{};
  for (auto _ : state) {
    *w = *start;
    fx_start_fight(*fx, 0, 0);
    for (int s = 0; s < kSteps; ++s) {
      *previous = *w;
      const auto t0 = clock::now();
      world_step(*w, in);
      const auto t1 = clock::now();
      fx_step(*fx, *previous, *w);
      const auto t2 = clock::now();
      world += t1 - t0;
      effects += t2 - t1;
    }
    benchmark::DoNotOptimize(fx->pool.serial);
  }
  state.counters["emitters"] = fx_pool_live_count(fx->pool);
  state.counters["ratio"] = world.count() > 0 ? static_cast<double>(effects.count()) / world.count() : 0;
}
BENCHMARK(BM_FightEffectsVsWorldStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

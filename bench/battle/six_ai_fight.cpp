/*
 * Wraps the test fixtures' fight and random table for the benchmarks, and times world steps on a
 * working copy that is periodically reset from an untouched start.
 */
#include "bench/battle/six_ai_fight.h"

#include <benchmark/benchmark.h>

#include "src/world/step_input.h"
#include "src/world/world.h"
#include "src/world/world_step.h"

#include "tests/world/combat_fight.h"
#include "tests/world/seeded_random_table.h"

std::unique_ptr<World> bench_six_ai_fight() { return combat_fight::six_ai(); }
void bench_seed_random_table() { seed_random_table(); }

void bench_world_steps(benchmark::State& state, bool copy_previous) {
  const std::unique_ptr<World> start = bench_six_ai_fight();
  auto w = std::make_unique<World>(*start);
  auto previous = std::make_unique<World>();
  const StepInput in;
  int64_t n = 0;
  for (auto _ : state) {
    // The count rises before the test, so the first fight runs 599 steps and later ones 600.
    if (++n % kBenchStepsPerFight == 0) {
      state.PauseTiming();
      *w = *start;
      state.ResumeTiming();
    }
    if (copy_previous) *previous = *w;
    world_step(*w, in);
    benchmark::ClobberMemory();
  }
}

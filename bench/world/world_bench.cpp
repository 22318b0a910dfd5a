// One fight tick's World work against the plain costs it is held to: the
// copy of the previous step against memcpy of the same 335,920 bytes, the
// progress-part hashes against XXH3 of their 32,216 bytes, the whole tick of
// a busy fight (copy, step, hashes) against that memcpy and the 60 Hz
// budget, and the six AI thinks of an even step against one World copy.
// Prints the ratios after the runs.
//
// The busy fight (tests/world/combat_fight.h): six fighters holding every
// trigger, all 1,024 shots in flight, 100 props, full event queues.
#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/world/bench_ratios.h"
#include "src/world/ai/ai_driver.h"
#include "src/world/events.h"
#include "src/world/step_input.h"
#include "src/world/world.h"
#include "src/world/world_hash.h"
#include "src/world/world_step.h"
#include "tests/world/combat_fight.h"
#include "tests/world/motion_fight.h"
#include "tests/world/seeded_random_table.h"
#include "tests/world/world_progress_hash.h"

namespace {

// Values the progress hashes fold: story, garages, profile, four rumble
// contexts and four seat button records.
constexpr double kFoldedValues = 2753 + 3860 + 215 + 4 * 1655 + 4 * 11;
constexpr size_t kProgressBytes =
    sizeof(StoryProgress) + sizeof(Garages) + sizeof(PilotProfile) + 4 * sizeof(RumbleContext);
static_assert(kProgressBytes == 32216);

// The busy fight with full event queues.
std::unique_ptr<World> busy_world() {
  std::unique_ptr<World> w = combat_fight::busy_fight();
  for (int e = 0; e < kCombatEventCount; ++e)
    world_push_combat_event(*w, kEventHit, e % 6, e, FixedVec3{}, -1, FixedVec3{}, 0, 0);
  for (int e = 0; e < kStageEventCount; ++e) world_push_stage_event(w->stage, kStagePlayCue, FixedVec3{}, 1, e, 0);
  return w;
}

void BM_Memcpy(benchmark::State& state) {
  auto a = busy_world();
  auto b = std::make_unique<World>();
  for (auto _ : state) {
    std::memcpy(static_cast<void*>(b.get()), static_cast<const void*>(a.get()), sizeof(World));
    benchmark::ClobberMemory();
  }
  // The raw copy aliased the shared pointer; take it back before destruction.
  new (&b->battle_data) std::shared_ptr<const BattleData>();
}

void BM_Copy(benchmark::State& state) {
  auto a = busy_world();
  auto b = std::make_unique<World>();
  for (auto _ : state) {
    *b = *a;
    benchmark::ClobberMemory();
  }
}

void BM_Xxh3(benchmark::State& state) {
  auto w = busy_world();
  for (auto _ : state) {
    // The four progress parts lie back to back in the World.
    benchmark::DoNotOptimize(XXH3_64bits(&w->story, kProgressBytes));
  }
}

void BM_Hashes(benchmark::State& state) {
  auto w = busy_world();
  for (auto _ : state) benchmark::DoNotOptimize(world_progress_hash(*w));
  // Seconds a folded value, for scripts/bench.sh's goal.
  state.counters["s_per_value"] = benchmark::Counter(kFoldedValues * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Copy, step and part hashes of the busy fight. Shots run out and props
// break, so the fight starts over every 60 steps (outside the timing).
void BM_Tick(benchmark::State& state) {
  const std::unique_ptr<World> start = busy_world();
  auto w = std::make_unique<World>();
  auto previous = std::make_unique<World>();
  const StepInput in = combat_fight::busy_input();
  // The memcpy of the same bytes, timed here too so that scripts/bench.sh
  // can print the ratio of the run.
  constexpr int kCopies = 2000;
  const auto c0 = std::chrono::steady_clock::now();
  for (int k = 0; k < kCopies; ++k) {
    std::memcpy(static_cast<void*>(previous.get()), static_cast<const void*>(start.get()), sizeof(World));
    benchmark::ClobberMemory();
  }
  const double memcpy_ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - c0).count() / kCopies;
  new (&previous->battle_data) std::shared_ptr<const BattleData>();  // the raw copies aliased it
  double step_ns = 0;
  int64_t n = 0;
  for (auto _ : state) {
    if (n++ % 60 == 0) {
      state.PauseTiming();
      *w = *start;
      state.ResumeTiming();
    }
    const auto t0 = std::chrono::steady_clock::now();
    *previous = *w;
    world_step(*w, in);
    benchmark::DoNotOptimize(world_progress_hash(*w));
    step_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  }
  const double steps = static_cast<double>(state.iterations());
  state.counters["steps_per_second"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
  state.counters["x_memcpy"] = step_ns / steps / memcpy_ns;
}

// The six thinks of an even step of the six-AI fight, 200 steps in; the AI
// states and the random index are put back after each round so that every
// round thinks from the same World.
void BM_SixThinks(benchmark::State& state) {
  std::unique_ptr<World> w = combat_fight::six_ai();
  for (int n = 0; n < 200; ++n) world_step(*w, StepInput{});
  w->step = 200;
  const std::unique_ptr<World> keep = std::make_unique<World>(*w);
  for (auto _ : state) {
    for (int i = 0; i < kFighterCount; ++i) benchmark::DoNotOptimize(sim_ai_think(*w, i));
    std::memcpy(static_cast<void*>(w->ai), static_cast<const void*>(keep->ai), sizeof w->ai);
    w->random = keep->random;
  }
}

// world_step of six fighters walking, running, jumping and dodging on the
// motion fixture, four scripted pads shared among them.
void BM_ScriptedStep(benchmark::State& state) {
  auto w = std::make_unique<World>();
  w->battle_data = motion_fight::battle_data();
  w->battle_phase = 1;
  for (int i = 0; i < kFighterCount; ++i) motion_fight::setup_fighter(w->fighters[i], i, i % 4);
  PadScript scripts[4];
  for (PadScript& s : scripts) s = motion_fight::script();
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 40 * i; ++k) sim_input_script_pad(scripts[i]);  // out of step with each other
  StepInput in;
  for (auto _ : state) {
    for (int i = 0; i < 4; ++i) {
      if (scripts[i].line >= static_cast<int32_t>(scripts[i].lines.size())) scripts[i] = motion_fight::script();
      in.pads[i] = sim_input_script_pad(scripts[i]);
    }
    world_step(*w, in);
    motion_fight::floor_step(*w);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Copy);
BENCHMARK(BM_Xxh3);
BENCHMARK(BM_Hashes);
BENCHMARK(BM_Tick);
BENCHMARK(BM_SixThinks);
BENCHMARK(BM_ScriptedStep);

}  // namespace

int main(int argc, char** argv) {
  seed_random_table();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& t = reporter.ns;
  if (t.count("BM_Memcpy") && t.count("BM_Copy"))
    std::printf("world: copy %.2fx memcpy of %zu bytes (goal at most 1.1x)\n", t["BM_Copy"] / t["BM_Memcpy"],
                sizeof(World));
  if (t.count("BM_Hashes") && t.count("BM_Xxh3"))
    std::printf("world: part hashes %.2f ns a folded value, %.1fx XXH3_64bits of %zu bytes (goal at most 2 ns)\n",
                t["BM_Hashes"] / kFoldedValues, t["BM_Hashes"] / t["BM_Xxh3"], kProgressBytes);
  if (t.count("BM_ScriptedStep") && t.count("BM_Memcpy"))
    std::printf("world: step of six scripted fighters %.2fx memcpy of the World (goal at most 10x)\n",
                t["BM_ScriptedStep"] / t["BM_Memcpy"]);
  if (t.count("BM_Tick") && t.count("BM_Memcpy"))
    std::printf(
        "world: busy fight copy + step + hashes %.1f us, %.1fx memcpy of the World, %.0fx real time "
        "(goal under 1 ms)\n",
        t["BM_Tick"] / 1e3, t["BM_Tick"] / t["BM_Memcpy"], (1e9 / 60.0) / t["BM_Tick"]);
  if (t.count("BM_SixThinks") && t.count("BM_Copy"))
    std::printf("world: six AI thinks of an even step %.2fx one World copy (goal below 1x)\n",
                t["BM_SixThinks"] / t["BM_Copy"]);
  return 0;
}

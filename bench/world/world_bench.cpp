// One fight tick's World work against the plain costs it is held to: the
// copy of the previous step against memcpy of the same 335,920 bytes, the
// progress-part hashes against XXH3 of their 32,216 bytes, and the whole
// tick (copy, step, hashes) against the 60 Hz budget. Prints the ratios
// after the runs.
#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/world/bench_ratios.h"
#include "src/world/events.h"
#include "src/world/step_input.h"
#include "src/world/world.h"
#include "src/world/world_hash.h"
#include "src/world/world_step.h"
#include "tests/world/motion_fight.h"
#include "tests/world/world_progress_hash.h"

namespace {

// Values the progress hashes fold: story, garages, profile, four rumble
// contexts and four seat button records.
constexpr double kFoldedValues = 2753 + 3860 + 215 + 4 * 1655 + 4 * 11;
constexpr size_t kProgressBytes =
    sizeof(StoryProgress) + sizeof(Garages) + sizeof(PilotProfile) + 4 * sizeof(RumbleContext);
static_assert(kProgressBytes == 32216);

// Six active fighters, shots in flight and full event queues.
std::unique_ptr<World> busy_world() {
  auto w = std::make_unique<World>();
  w->battle_data = std::make_shared<BattleData>();
  for (int i = 0; i < kFighterCount; ++i) {
    Fighter& f = w->fighters[i];
    f.active = 1;
    f.slot = i;
    f.seat = i == 0 ? 0 : -1;
    f.combat.durability = 1000;
    f.pos = FixedVec3{i << 16, 0, i << 17};
  }
  for (int s = 0; s < kShotCount; s += 2) w->combat.shots[s].weapon = s % 30, w->combat.shots[s].state = 1;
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
}

void BM_Tick(benchmark::State& state) {
  auto w = busy_world();
  auto previous = std::make_unique<World>();
  StepInput in;
  for (auto _ : state) {
    *previous = *w;
    world_step(*w, in);
    benchmark::DoNotOptimize(world_progress_hash(*w));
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
BENCHMARK(BM_ScriptedStep);

}  // namespace

int main(int argc, char** argv) {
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
  if (t.count("BM_Tick"))
    std::printf("world: copy + step + hashes %.0fx real time (goal at least 200x)\n", (1e9 / 60.0) / t["BM_Tick"]);
  return 0;
}

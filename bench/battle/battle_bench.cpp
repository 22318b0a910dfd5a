// One fight step of the battle run (the previous-World copy, the world step,
// the record and its hash, the view, camera, HUD, stage and effects steps)
// on the six-AI fixture fight, against what it is held to: the world step
// plus one World copy, in the same run. The step's own allocations are
// counted once the recorder's lists have their room. The battle hash the
// recorder takes of every step is timed alone beside them: it is most of the
// difference.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "src/app/state.h"
#include "src/battle/battle.h"
#include "src/packs/pack_library.h"
#include "src/render/render.h"
#include "src/ui/ui_kit.h"
#include "src/versus/world_hash.h"
#include "src/world/world_step.h"
#include "tests/fixtures/counting_new.h"
#include "bench/battle/six_ai_fight.h"

namespace {

constexpr int kStepsPerFight = kBenchStepsPerFight;

void BM_WorldStepAndCopy(benchmark::State& state) { bench_world_steps(state, true); }

struct Run {
  std::unique_ptr<State> game = std::make_unique<State>();
  std::unique_ptr<BattleRun> battle = std::make_unique<BattleRun>();
  std::unique_ptr<Ui> ui = std::make_unique<Ui>();
  Renderer renderer;
  PackLibrary packs;

  explicit Run(const World& start) {
    game->world = start;
    BattleRun& b = *battle;
    b.scenery = std::make_unique<Scenery>();
    std::string error;
    fx_create(b.effects, error);
    fx_start_fight(*b.effects, 0, 0);
    b.scenery->effects = b.effects.get();
    b.recorder.inputs.reserve(kFightRecordSteps);
    b.recorder.hashes.reserve(kFightRecordSteps);
    battle_record_start(b.recorder, start);
    b.active = 1;
  }
};

void BM_BattleRunStep(benchmark::State& state) {
  const std::unique_ptr<World> start = bench_six_ai_fight();
  Run run(*start);
  const StepInput in;
  // One fight's worth of steps first, so the lists have their room.
  for (int i = 0; i < kStepsPerFight; ++i)
    battle_run_step(*run.battle, *run.game, *run.ui, run.renderer, run.packs, nullptr, in);
  run.game->world = *start;
  battle_record_start(run.battle->recorder, *start);
  int64_t n = 0;
  long allocations = 0;
  for (auto _ : state) {
    if (++n % kStepsPerFight == 0) {
      state.PauseTiming();
      run.game->world = *start;
      battle_record_start(run.battle->recorder, *start);
      state.ResumeTiming();
    }
    const long before = fixtures::new_calls();
    battle_run_step(*run.battle, *run.game, *run.ui, run.renderer, run.packs, nullptr, in);
    allocations += fixtures::new_calls() - before;
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_step"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// The battle hash the recorder takes of every step, alone.
void BM_HashBattle(benchmark::State& state) {
  const std::unique_ptr<World> w = bench_six_ai_fight();
  for (auto _ : state) benchmark::DoNotOptimize(fightrec_hash_battle(*w));
}

// The battle view's update alone.
void BM_ViewUpdate(benchmark::State& state) {
  const std::unique_ptr<World> w = bench_six_ai_fight();
  auto view = std::make_unique<BattleView>();
  for (auto _ : state) {
    view->update(*w, *w);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_WorldStepAndCopy);
BENCHMARK(BM_HashBattle);
BENCHMARK(BM_ViewUpdate);
BENCHMARK(BM_BattleRunStep);

}  // namespace

int main(int argc, char** argv) {
  bench_seed_random_table();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}

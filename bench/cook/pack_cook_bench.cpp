// Cooking a generated data folder with many packs and textures on 1, 2, 4 and
// 8 workers; prints each count's speed-up over one worker.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "src/cook/pack_cook.h"
#include "src/cook/pack_plan.h"
#include "tests/fixtures/cook_pack_fixture.h"

namespace {

// Cooks the same generated packs with different worker counts and compares the time per run. The
// fixture is built on first use and shared by the runs, which leave their averages in
// seconds_per_run(). main() prints that table after the benchmarks have finished, then deletes the
// fixture's folder.
const CookFixture& fixture() {
  // 24 packs of 6 pictures of 64 x 64 each, plus the core pack.
  static const CookFixture f = make_cook_fixture("pack_cook_bench", 6, 64, 20);
  return f;
}

std::map<int, double>& seconds_per_run() {
  static std::map<int, double> m;
  return m;
}

void BM_CookAll(benchmark::State& state) {
  const CookFixture& f = fixture();
  std::vector<const PlanPack*> packs;
  for (const PlanPack& p : f.plan.packs) packs.push_back(&p);
  CookSettings s;
  s.data_dir = f.data;
  s.cache_dir = f.cache;
  s.threads = static_cast<int32_t>(state.range(0));
  s.quiet = true;
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    CookStats stats;
    std::string error;
    if (!cook_packs(s, f.plan, &f.plan, packs, stats, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    total += stats.seconds;
    ++runs;
    state.counters["textures"] = stats.textures;
    state.counters["packs"] = stats.packs_cooked;
  }
  double per_run = total / runs;
  // A repeated call for the same worker count overwrites its entry; a failed cook returned earlier
  // and stores nothing.
  seconds_per_run()[s.threads] = per_run;
  // One worker is registered first, so its time is normally there for the rest: 8 s against 2 s
  // gives 4. If a filter skips it, the counter is left out.
  auto one = seconds_per_run().find(1);
  if (one != seconds_per_run().end()) state.counters["speedup"] = one->second / per_run;
}
BENCHMARK(BM_CookAll)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto& m = seconds_per_run();
  if (m.count(1)) {
    for (const auto& [threads, sec] : m) {
      std::printf("pack cook: %d workers %.3f s, speed-up %.2fx\n", threads, sec, m[1] / sec);
    }
  }
  std::filesystem::remove_all(fixture().root);
  return 0;
}

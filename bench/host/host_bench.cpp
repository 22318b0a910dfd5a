// How fast one core runs at the moment: a chain of dependent additions, one
// a cycle on any x86-64 core, so the figure is the clock the benchmarks get.
// On a shared host it drifts from second to second; scripts/bench.sh prints
// it before and after the others, so a calm run can be told from a
// disturbed one.
#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void BM_DependentAdds(benchmark::State& state) {
  constexpr int64_t kAdds = int64_t{1} << 24;
  uint64_t x = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < kAdds; ++i) {
#if defined(__x86_64__)
      asm volatile("add $1, %0" : "+r"(x));  // the compiler may neither fold nor widen it
#else
      benchmark::DoNotOptimize(++x);
#endif
    }
    benchmark::DoNotOptimize(x);
  }
  state.counters["ours"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kAdds, benchmark::Counter::kIsRate);
  state.SetLabel("dependent additions a second on one core");
}
BENCHMARK(BM_DependentAdds)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// A family on four workers against the same family on one, both runs in
// every iteration so that the two see the same machine. `seconds(workers,
// ok)` runs the family once into a fresh folder and gives its wall time;
// `ours` and `peer` are the rounds a second of each.
#pragma once

#include <benchmark/benchmark.h>

template <class Seconds>
void bench_four_threads_vs_one(benchmark::State& state, Seconds seconds, const char* failed, const char* label) {
  double four = 0, one = 0;
  bool ok = true;
  for (auto _ : state) {
    four += seconds(4, ok);
    one += seconds(1, ok);
  }
  if (!ok) state.SkipWithError(failed);
  state.counters["ours"] = static_cast<double>(state.iterations()) / four;
  state.counters["peer"] = static_cast<double>(state.iterations()) / one;
  state.SetLabel(label);
}

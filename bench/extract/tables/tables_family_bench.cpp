// The tables family on the full-size synthetic executable into a fresh
// folder, against reading the same fields through XbeImage alone (goal:
// within 4x); and cook_table_format_float over 10^6 floats against
// std::to_chars' shortest form of the same floats (goal: within 8x). Both
// sides run in each iteration, so the counters compare like with like.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <vector>

#include "bench/extract/quiet_output.h"
#include "tests/fixtures/table_xbe.h"
#include "tools/extract/tables/table_writer.h"
#include "tools/extract/tables/tables_family.h"

namespace {

using Clock = std::chrono::steady_clock;

// CPU time of the calling thread only: time spent waiting, or work done on other threads, does not
// show in it.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_FamilyVsFieldReads(benchmark::State& state) {
  static ExtractSource source;
  // Static, so the executable is built and opened once even when the library calls this function
  // again with another iteration count.
  static const bool opened = [] {
    std::string error;
    return fixtures::open_table_source(source, fixtures::sample_tables_xbe(), error);
  }();
  // An error raised before the loop makes the library run its body zero times, so the family never
  // sees an unopened source.
  if (!opened) state.SkipWithError("no executable");
  const std::string root =
      (std::filesystem::temp_directory_path() / ("tables_bench_" + std::to_string(getpid()))).string();
  Clock::duration ours{}, peer{};
  double ours_cpu = 0, peer_cpu = 0;
  for (auto _ : state) {
    // Done before the clocks start, so each run writes into a fresh folder without being charged
    // for deleting the last one.
    std::filesystem::remove_all(root);
    ExtractOutput output;
    output.root = root;
    FamilyManifest manifest;
    // Declared outside the block because they are used after quiet has been destroyed.
    Clock::time_point t0, t1;
    double c0 = 0, c1 = 0;
    {
      // Redirecting happens before t0 and restoring after t1, at the end of the block, so neither
      // is timed, and output is back to normal before an error can be reported.
      QuietOutput quiet;
      t0 = Clock::now();
      c0 = thread_seconds();
      cook_table_write_family(source, output, manifest);
      c1 = thread_seconds();
      t1 = Clock::now();
    }
    const auto t2 = Clock::now();
    // Read inside the wall clock pair, as c0 and c1 are, so both sides carry the same small clock
    // overhead.
    const double c2 = thread_seconds();
    benchmark::DoNotOptimize(fixtures::read_table_fields(source.xbe));
    const double c3 = thread_seconds();
    const auto t3 = Clock::now();
    // Guards against a fast but incomplete run: a family that stopped early would otherwise look
    // like a good result.
    if (manifest.forms.size() != 30) state.SkipWithError("the family wrote no 30 files");
    ours += t1 - t0;
    peer += t3 - t2;
    ours_cpu += c1 - c0;
    peer_cpu += c3 - c2;
  }
  std::filesystem::remove_all(root);
  const double n = static_cast<double>(state.iterations());
  state.counters["ours"] = n / std::chrono::duration<double>(ours).count();
  state.counters["peer"] = n / std::chrono::duration<double>(peer).count();
  // The same on the thread's CPU clock, which a loaded machine disturbs less.
  state.counters["ours_cpu"] = n / ours_cpu;
  state.counters["peer_cpu"] = n / peer_cpu;
  state.SetLabel("family runs/s (30 files) vs walks/s reading the same fields");
}
BENCHMARK(BM_FamilyVsFieldReads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FormatFloatVsToChars(benchmark::State& state) {
  std::vector<float> values;
  // The fixed seed gives the same million floats in every run.
  std::mt19937 random(21);
  while (values.size() < 1000000) {
    uint32_t u = static_cast<uint32_t>(random());
    float f;
    // Copies the bits instead of converting the number, so the values spread over all exponents,
    // tiny and huge, of both signs. A conversion would give only whole numbers from 0 to 2^32.
    std::memcpy(&f, &u, sizeof f);
    // Patterns with all exponent bits set are infinities or NaNs, about 1 in 256. They are dropped
    // and drawn again until the count is full.
    if (std::isfinite(f)) values.push_back(f);
  }
  Clock::duration ours{}, peer{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    size_t length = 0;
    // Adding up the lengths gives each call a result that is used, so the compiler cannot drop the
    // loop.
    for (float f : values) length += cook_table_format_float(f).size();
    benchmark::DoNotOptimize(length);
    auto t1 = Clock::now();
    size_t peer_length = 0;
    char b[32];
    // Without a format argument to_chars writes the shortest text that reads back as the same
    // float, at most 15 characters or so, well within the 32. It adds no terminator, so the length
    // comes from the returned pointer.
    for (float f : values) peer_length += static_cast<size_t>(std::to_chars(b, b + sizeof b, f).ptr - b);
    benchmark::DoNotOptimize(peer_length);
    auto t2 = Clock::now();
    ours += t1 - t0;
    peer += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours"] = n / std::chrono::duration<double>(ours).count();
  state.counters["peer"] = n / std::chrono::duration<double>(peer).count();
  state.SetLabel("10^6 shortest float texts/s vs std::to_chars shortest of the same floats");
}
BENCHMARK(BM_FormatFloatVsToChars)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

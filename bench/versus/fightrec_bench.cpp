// The battle hash runs after every step of a recorded fight: its cost
// against a World copy (goal below 250 us, no allocation). Packing a full
// 36,000-step record against plain LZ4 of the same bytes (goal: a third of
// the size or less). Prints the ratios after the runs.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "src/versus/fightrec.h"
#include "src/versus/world_hash.h"
#include "tests/fixtures/fight_record_fixture.h"

namespace {
std::atomic<long> g_allocations{0};
}

// Counting replacements of the global allocation functions; gcc reads the
// free of an inlined replacement as mismatched.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

double g_hash_ns = 0, g_copy_ns = 0;
long g_hash_allocations = -1;
size_t g_packed = 0, g_plain_lz4 = 0, g_plain = 0;

std::unique_ptr<World> live_world() {
  fixtures::FightFixtureOptions o;
  o.steps = 600;
  FightRecorder rec;
  std::unique_ptr<World> w;
  fixtures::record_fight(o, rec, &w);
  return w;
}

void BM_HashBattle(benchmark::State& state) {
  const auto w = live_world();
  const long before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(fightrec_hash_battle(*w));
  g_hash_allocations = g_allocations.load() - before;
  state.counters["allocations"] = double(g_hash_allocations);
}

void BM_WorldCopy(benchmark::State& state) {
  const auto w = live_world();
  auto copy = std::make_unique<World>();
  for (auto _ : state) {
    *copy = *w;
    benchmark::ClobberMemory();
  }
}

const std::vector<uint8_t>& full_record() {
  static const std::vector<uint8_t> r = [] {
    fixtures::FightFixtureOptions o;
    o.steps = 36000;
    FightRecorder rec;
    return fixtures::record_fight(o, rec);
  }();
  return r;
}

void BM_PackRecord(benchmark::State& state) {
  const std::vector<uint8_t>& r = full_record();
  for (auto _ : state) g_packed = fightrec_pack_lz4(r).size();
  g_plain = r.size();
}

void BM_PlainLz4(benchmark::State& state) {
  const std::vector<uint8_t>& r = full_record();
  std::vector<char> out(size_t(LZ4_compressBound(int(r.size()))));
  for (auto _ : state)
    g_plain_lz4 = size_t(
        LZ4_compress_default(reinterpret_cast<const char*>(r.data()), out.data(), int(r.size()), int(out.size())));
  // The packed record's size against plain LZ4's, for scripts/bench.sh's goal.
  if (g_packed > 0 && g_plain_lz4 > 0) state.counters["packed_of_lz4"] = double(g_packed) / double(g_plain_lz4);
}

BENCHMARK(BM_HashBattle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLz4)->Unit(benchmark::kMillisecond);

// Keeps the per-iteration times of the runs for the ratio lines.
struct Keep : benchmark::ConsoleReporter {
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const double ns = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMicrosecond ? 1e3 : 1e6);
      if (r.benchmark_name() == "BM_HashBattle") g_hash_ns = ns;
      if (r.benchmark_name() == "BM_WorldCopy") g_copy_ns = ns;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Keep keep;
  benchmark::RunSpecifiedBenchmarks(&keep);
  if (g_copy_ns > 0)
    std::printf("battle hash: %.1f us, %.2f x a World copy, %ld allocations (goal below 250 us, 0)\n", g_hash_ns / 1e3,
                g_hash_ns / g_copy_ns, g_hash_allocations);
  if (g_plain_lz4 > 0)
    std::printf(
        "36,000-step record: %zu bytes plain, %zu packed, %zu plain LZ4: %.3f of plain LZ4 (goal 0.333 or less)\n",
        g_plain, g_packed, g_plain_lz4, double(g_packed) / double(g_plain_lz4));
  benchmark::Shutdown();
  return 0;
}

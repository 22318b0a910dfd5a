// The motion family over 124 sets of 64 KiB, every track with curves of its
// own, against snprintf("%.9g") of as many floats (goal: within 1.5x); and
// the two hostile assets, a motion set and a weapon block whose tracks or
// channels share one curve header of 24,575 numbers: refused or cut within
// 10 s, their text streamed (peak memory under 64 MiB beyond the input) and
// at most the cap.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/fixtures/machine_xbe.h"
#include "tools/extract/fighters/fighters_family.h"
#include "tools/extract/fighters/model_text.h"
#include "tools/extract/motion/motion_family.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using fixtures::AssetBytes;

constexpr int kSets = 124;
constexpr uint32_t kSetBytes = 64 * 1024;
constexpr uint32_t kKeys = 15;  // a curve's: kind 1, 16 values
constexpr uint32_t kCurveBytes = 2 + 2 * kKeys + 4 * (kKeys + 1);
constexpr uint32_t kTrackBytes = 16 + 6 * kCurveBytes;  // rotate and translate
constexpr uint32_t kTracks = (kSetBytes - 8) / kTrackBytes;
constexpr uint32_t kFloatsPerSet = kTracks * 6 * (kKeys + 1);

std::string scratch(const char* tag) {
  return (fs::temp_directory_path() / (std::string(tag) + "_" + std::to_string(getpid()))).string();
}

// One clip of kTracks tracks; each track's headers and values follow its
// entry table, so no two tracks share a curve.
std::vector<uint8_t> motion_set(uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-4, 4);
  AssetBytes b;
  b.u32(0, kTracks).u32(4, 8);
  uint32_t at = 8 + 16 * kTracks;
  for (uint32_t t = 0; t < kTracks; ++t) {
    const uint32_t headers = at, values = at + 6 * (2 + 2 * kKeys);
    b.u32(8 + 16 * t + 4, 0x700 | 0xE0).u32(8 + 16 * t + 8, headers).u32(8 + 16 * t + 12, values);
    for (uint32_t c = 0; c < 6; ++c) {
      const uint32_t h = headers + c * (2 + 2 * kKeys);
      b.u16(h, static_cast<uint16_t>(0x2000 | kKeys));
      for (uint32_t k = 0; k < kKeys; ++k) b.u16(h + 2 + 2 * k, static_cast<uint16_t>(k * 4));
    }
    for (uint32_t v = 0; v < 6 * (kKeys + 1); ++v) b.f32(values + 4 * v, value(random));
    at += 6 * kCurveBytes;
  }
  return b.size(kSetBytes).bytes;
}

long rss_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return 0;
}

// Resets the peak resident size to the current one.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Source {
  std::string dir = scratch("machine_bench_game");
  ExtractSource source;
  explicit Source(const std::vector<fixtures::MachineAsset>& assets, const fixtures::MachineXbe& xbe = {}) {
    std::string error;
    if (!fixtures::open_machine_source(source, dir, xbe.build(), assets, error))
      std::fprintf(stderr, "%s\n", error.c_str());
  }
  ~Source() { fs::remove_all(dir); }
};

// Runs a family with its lines kept off the terminal.
bool quiet_run(ExtractFamilyWriter writer, const ExtractSource& source, const std::string& root) {
  ExtractOutput output;
  output.root = root;
  FamilyManifest manifest;
  std::fflush(stdout);
  std::fflush(stderr);
  const int out = dup(1), err = dup(2);
  std::FILE* null = std::fopen("/dev/null", "w");
  dup2(fileno(null), 1);
  dup2(fileno(null), 2);
  const bool ok = writer(source, output, manifest);
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(out, 1);
  dup2(err, 2);
  close(out);
  close(err);
  std::fclose(null);
  return ok;
}

void BM_MotionVsSnprintf(benchmark::State& state) {
  std::vector<fixtures::MachineAsset> assets;
  std::vector<float> floats;
  for (int n = 0; n < kSets; ++n) {
    assets.push_back({4, {0, 0, 0}, motion_set(static_cast<uint32_t>(n)), "motion"});
    const std::vector<uint8_t>& b = assets.back().bytes;
    for (uint32_t t = 0; t < kTracks && n == 0; ++t) {
      uint32_t values = 0;
      std::memcpy(&values, b.data() + 8 + 16 * t + 12, 4);
      for (uint32_t v = 0; v < 6 * (kKeys + 1); ++v) {
        float f;
        std::memcpy(&f, b.data() + values + 4 * v, 4);
        floats.push_back(f);
      }
    }
  }
  Source game(assets);
  const std::string root = scratch("machine_bench_out");
  Clock::duration ours{}, peer{};
  size_t sink = 0;
  for (auto _ : state) {
    fs::remove_all(root);
    const auto t0 = Clock::now();
    if (!quiet_run(write_motion_family, game.source, root)) state.SkipWithError("the motion family failed");
    const auto t1 = Clock::now();
    char buf[32];
    for (int n = 0; n < kSets; ++n)
      for (float f : floats)
        sink += static_cast<size_t>(std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f)));
    const auto t2 = Clock::now();
    ours += t1 - t0;
    peer += t2 - t1;
  }
  benchmark::DoNotOptimize(sink);
  fs::remove_all(root);
  const double n = static_cast<double>(state.iterations()) * kSets * kFloatsPerSet;
  state.counters["ours"] = n / std::chrono::duration<double>(ours).count();
  state.counters["peer"] = n / std::chrono::duration<double>(peer).count();
  state.SetLabel("floats/s: the motion family's files vs snprintf(\"%.9g\") alone");
}
BENCHMARK(BM_MotionVsSnprintf)->Unit(benchmark::kMillisecond)->UseRealTime();

// 60,000 tracks over one shared header of count 8191, kind 7.
std::vector<uint8_t> hostile_motion_set() {
  const uint32_t tracks = 60000, clip = 8, curve = 8 + 16 * tracks;
  AssetBytes b;
  b.u32(0, tracks).u32(4, clip);
  for (uint32_t t = 0; t < tracks; ++t)
    b.u32(clip + 16 * t + 4, 0x700).u32(clip + 16 * t + 8, curve).u32(clip + 16 * t + 12, curve);
  return b.u16(curve, 0xFFFF).size(curve + 16).bytes;
}

// A 3.9 MB block whose 65,535 channels share one curve header of count
// 8191, kind 7, read first in each (slot 1, scale x): 24,575 numbers a
// channel, 3.2 GB without the cap.
std::vector<uint8_t> hostile_block() {
  AssetBytes b;
  const uint32_t c = 16, channels = 65535, curve = c + 4 + 60 * channels;
  b.u32(0, 2).u32(4, 0).u32(8, c).u16(c, static_cast<uint16_t>(channels)).u16(c + 2, 1);
  for (uint32_t ch = 0; ch < channels; ++ch)
    b.u16(c + 4 + 60 * ch, 1)
        .u16(c + 6 + 60 * ch, 0x3FF8)
        .u32(c + 8 + 60 * ch, curve - c)
        .u32(c + 12 + 60 * ch, curve - c);
  return b.u16(curve, 0xFFFF).size(curve + 16).bytes;
}

// Time, peak memory beyond the input and text against the cap of one
// hostile asset's family run.
void report_hostile(benchmark::State& state, Clock::duration took, long peak_kib, uint64_t text, uint64_t cap) {
  state.counters["seconds"] = std::chrono::duration<double>(took).count() / static_cast<double>(state.iterations());
  state.counters["peak_mib"] = static_cast<double>(peak_kib) / 1024.0;
  state.counters["text_over_cap"] = static_cast<double>(text) / static_cast<double>(cap);
}

void BM_HostileMotionRefused(benchmark::State& state) {
  const std::vector<uint8_t> bytes = hostile_motion_set();
  Clock::duration took{};
  long peak = 0;
  uint64_t text = 0;
  for (auto _ : state) {
    std::FILE* null = std::fopen("/dev/null", "w");
    ModelTextSink sink(null);
    std::fflush(stderr);
    const int err = dup(2);
    dup2(fileno(null), 2);
    reset_peak();
    const long before = rss_kib("VmRSS:");
    const auto t0 = Clock::now();
    const MotionText m = cook_motion_set_text(1, "hostile", bytes, sink);
    took += Clock::now() - t0;
    peak = std::max(peak, rss_kib("VmHWM:") - before);
    text = sink.size();
    dup2(err, 2);
    close(err);
    std::fclose(null);
    if (m.outcome != MotionText::REFUSED) state.SkipWithError("the hostile set was written");
  }
  report_hostile(state, took, peak, text, cook_model_text_cap(bytes.size()));
  state.SetLabel("a motion set of 60,000 tracks over one curve header, refused");
}
BENCHMARK(BM_HostileMotionRefused)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HostileBlockCut(benchmark::State& state) {
  fixtures::MachineXbe xbe;
  xbe.put_s32(0x25AD28, 1);  // arm A class 0's block
  std::vector<fixtures::MachineAsset> assets(2);
  assets[1] = {1, {}, hostile_block(), "blocks"};
  const uint64_t cap = cook_model_text_cap(assets[1].bytes.size());
  Source game(assets, xbe);
  assets.clear();
  const std::string root = scratch("machine_bench_block");
  Clock::duration took{};
  long peak = 0;
  uint64_t text = 0;
  for (auto _ : state) {
    fs::remove_all(root);
    reset_peak();
    const long before = rss_kib("VmRSS:");
    const auto t0 = Clock::now();
    if (!quiet_run(write_fighters_family, game.source, root)) state.SkipWithError("the fighters family failed");
    took += Clock::now() - t0;
    peak = std::max(peak, rss_kib("VmHWM:") - before);
    text = fs::file_size(root + "/tables/fighter_assets.sexp");
  }
  fs::remove_all(root);
  // The file holds the rest of the table besides the block: a few hundred KiB.
  report_hostile(state, took, peak, text, cap);
  state.SetLabel("a 3.9 MB weapon block of 65,535 channels over one curve header, cut");
}
BENCHMARK(BM_HostileBlockCut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

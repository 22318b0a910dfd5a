// The disc walk of a 200,000-entry image against inserting the same keys
// into a std::map (goal: within 3x), and 10^7 XbeImage::read_u32 over eight
// sections against memcpy reads from a flat copy (goal: within 4x). Both
// sides run in each iteration, so the counters compare like with like.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/fixtures/disc_builder.h"
#include "tools/extract/source/disc_image.h"
#include "tools/extract/source/xbe_image.h"

namespace {

using Clock = std::chrono::steady_clock;

// The builder lays each directory out as a balanced tree of its names sorted
// without case; the walk takes an entry, the folder it names, then the
// right subtree, then the left. The peer inserts the keys in that order.
void walk_order(const std::vector<std::string>& names, size_t lo, size_t hi, const std::string& prefix,
                const std::function<void(const std::string&)>& inside, std::vector<std::string>& out) {
  if (lo >= hi) return;
  const size_t mid = lo + (hi - lo) / 2;
  const std::string key = prefix.empty() ? names[mid] : prefix + "/" + names[mid];
  out.push_back(key);
  inside(key);
  walk_order(names, mid + 1, hi, prefix, inside, out);
  walk_order(names, lo, mid, prefix, inside, out);
}

struct Image {
  std::string path;
  std::vector<std::string> keys;  // in the order the walk meets them
  Image() {
    path = (std::filesystem::temp_directory_path() / ("extract_bench_" + std::to_string(::getpid()) + ".iso")).string();
    // 32 folders of 6,249 files: 200,000 entries.
    fixtures::DiscTree tree;
    std::vector<std::string> folders, files;
    for (int d = 0; d < 32; ++d) folders.push_back("FOLDER" + std::to_string(d));
    for (int i = 0; i < 6249; ++i) files.push_back("FILE" + std::to_string(i) + ".BIN");
    for (const std::string& f : folders) {
      tree.add_folder(f);
      for (const std::string& n : files) tree.add_file(f + "/" + n, {});
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    walk_order(
        folders, 0, folders.size(), "",
        [&](const std::string& folder) {
          walk_order(
              files, 0, files.size(), folder, [](const std::string&) {}, keys);
        },
        keys);
    DiscImage disc;
    SourceFailure kind;
    std::string error;
    if (!fixtures::write_xiso(tree, path, 0, &error) || !disc_probe(disc, path, kind, error) ||
        disc.files.size() != keys.size() || keys.size() != 200000) {
      std::fprintf(stderr, "extract_source_bench: %s\n", error.c_str());
      std::abort();
    }
  }
  ~Image() { std::filesystem::remove(path); }
};

void BM_WalkVsMapInsert(benchmark::State& state) {
  static const Image image;
  Clock::duration ours{}, peer{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    DiscImage disc;
    SourceFailure kind;
    std::string error;
    if (!disc_probe(disc, image.path, kind, error)) state.SkipWithError("probe failed");
    benchmark::DoNotOptimize(disc.files.size());
    auto t1 = Clock::now();
    std::map<std::string, DiscFileEntry> map;
    for (const std::string& k : image.keys) map[k] = DiscFileEntry{};
    benchmark::DoNotOptimize(map.size());
    auto t2 = Clock::now();
    ours += t1 - t0;
    peer += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours"] = n / std::chrono::duration<double>(ours).count();
  state.counters["peer"] = n / std::chrono::duration<double>(peer).count();
  state.SetLabel("walks/s vs std::map fills/s of the same 200,000 keys");
}
BENCHMARK(BM_WalkVsMapInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr uint32_t kBase = 0x100000;
constexpr uint32_t kSection = 0x10000;
constexpr int kSections = 8;
constexpr int kReads = 10000000;

// Word addresses all over the eight sections, the same sequence for both
// sides (aligned, so no read straddles two sections, where the image reads
// zeros past a section's end and the flat copy the next one's bytes).
inline uint32_t next_address(uint32_t& x) {
  x = x * 1664525u + 1013904223u;
  return kBase + ((x >> 8) % (kSections * kSection) & ~3u);
}

void BM_ReadU32VsFlat(benchmark::State& state) {
  fixtures::XbeLayout plan;
  std::vector<uint8_t> flat;
  for (int i = 0; i < kSections; ++i) {
    std::vector<uint8_t> bytes(kSection);
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 31 + i);
    flat.insert(flat.end(), bytes.begin(), bytes.end());
    plan.sections.push_back({"S" + std::to_string(i), kBase + kSection * i, 0, bytes});
  }
  XbeImage x;
  std::string error;
  if (!x.parse(fixtures::build_xbe(plan), "bench", error)) std::abort();
  Clock::duration ours{}, peer{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    uint32_t seed = 1, sum = 0;
    for (int i = 0; i < kReads; ++i) sum += x.read_u32(next_address(seed));
    benchmark::DoNotOptimize(sum);
    auto t1 = Clock::now();
    seed = 1;
    uint32_t flat_sum = 0;
    for (int i = 0; i < kReads; ++i) {
      uint32_t v;
      std::memcpy(&v, flat.data() + (next_address(seed) - kBase), 4);
      flat_sum += v;
    }
    benchmark::DoNotOptimize(flat_sum);
    auto t2 = Clock::now();
    if (sum != flat_sum) state.SkipWithError("the reads differ");
    ours += t1 - t0;
    peer += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours"] = n / std::chrono::duration<double>(ours).count();
  state.counters["peer"] = n / std::chrono::duration<double>(peer).count();
  state.SetLabel("10^7 read_u32 over 8 sections vs memcpy from a flat copy, rounds/s");
}
BENCHMARK(BM_ReadU32VsFlat)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The extract driver's own share of a full-size import: 1,927 assets over
// the seventeen families, each asset a small file and a manifest form,
// written by test writers that time themselves. What is left of the run is
// the driver's: progress, timing lines, family manifests and the join, and
// the flush of the data folder to the disk before the join. The flush is
// counted apart (flush_percent): it writes back what the families wrote, so
// its cost grows with their output and the disk, not with the driver's work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "platform/fs.h"
#include "tests/fixtures/data_folder.h"
#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/source/extract_source.h"

namespace {

constexpr int kAssets = 1927;
double g_writer_seconds = 0;

// Assets a row writes: its expected count, or its part of the rest.
int row_assets(const std::string& family) {
  int rest = kAssets, plain = 0;
  for (size_t i = 0; i < import_family_count(); ++i) {
    const int e = import_family_table()[i].expected_assets;
    rest -= e;
    plain += e == 0;
  }
  for (size_t i = 0; i < import_family_count(); ++i) {
    const ExtractFamily& row = import_family_table()[i];
    if (family != row.name) continue;
    if (row.expected_assets > 0) return row.expected_assets;
    int index = 0;
    for (size_t j = 0; j < i; ++j) index += import_family_table()[j].expected_assets == 0;
    return rest / plain + (index < rest % plain ? 1 : 0);
  }
  return 0;
}

bool bench_writer(const ExtractSource&, ExtractOutput& output, FamilyManifest& manifest) {
  const auto start = std::chrono::steady_clock::now();
  const int n = row_assets(manifest.family);
  const std::string bytes(512, 'x');
  for (int i = 0; i < n; ++i) {
    if (output.progress) output.progress->asked.fetch_add(1);
    const std::string rel = manifest.family + "_" + std::to_string(i) + ".bin";
    std::ofstream(output.root + "/" + rel, std::ios::binary) << bytes;
    manifest.forms.push_back("(asset " + std::to_string(i) + " (source \"arc00+0x" + std::to_string(i * 512) +
                             "\") (file \"" + rel + "\"))");
  }
  g_writer_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return true;
}

// Writes back what the disk holds dirty before the clock starts, so that a
// run's syncs carry only that run's files: the last run's removal, or what
// else was pending, is no part of the next.
void settle_disk(const std::string& folder) {
  std::string why;
  platform_flush_file_system(folder, why);
}

void BM_DriverShare(benchmark::State& state) {
  for (size_t i = 0; i < import_family_count(); ++i) import_set_family_writer_for_test(i, bench_writer);
  ExtractSource source;
  double total = 0, writers = 0, flush = 0, join = 0;
  std::optional<fixtures::DataFolder> data;
  for (auto _ : state) {
    state.PauseTiming();
    data.reset();
    data.emplace("import_bench");
    settle_disk(data->root);
    ExtractOutput output;
    output.root = data->root;
    ExtractProgress progress;
    std::string error;
    g_writer_seconds = 0;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (!import_run_extract(source, output, {}, &progress, error)) state.SkipWithError(error.c_str());
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    writers += g_writer_seconds;
    flush += static_cast<double>(import_last_flush_ns()) / 1e9;
    // The join again on its own, the families' files already on record: how
    // much of the share the join itself takes.
    const auto join_start = std::chrono::steady_clock::now();
    import_join_manifests(output);
    join += std::chrono::duration<double>(std::chrono::steady_clock::now() - join_start).count();
  }
  for (size_t i = 0; i < import_family_count(); ++i) import_set_family_writer_for_test(i, nullptr);
  state.counters["driver_percent"] = total > 0 ? (total - writers - flush) * 100 / total : 0;
  state.counters["flush_percent"] = total > 0 ? flush * 100 / total : 0;
  state.counters["flush_ms"] = flush * 1000 / static_cast<double>(state.iterations());
  state.counters["join_percent"] = total > 0 ? join * 100 / total : 0;
}
BENCHMARK(BM_DriverShare)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

// The menus' slot scan of three full slots (all 255 items in use, every
// queue at 72 tickets, every roster entry filled) against sexp_parse of
// the same three texts alone, measured side by side in one run.
//   ours   scans a second; peer   parses of the three texts a second
//   scan_ms   one scan's time, to stay well inside a 60 Hz tick
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "framework/lsexp/sexp.h"
#include "src/frontend/frontend.h"
#include "src/saves/save_slots.h"
#include "src/saves/saves.h"
#include "tests/fixtures/save_images.h"

namespace {

void BM_ScanVsParse(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("saves_bench_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  auto fe = std::make_unique<FrontEnd>();
  fe->save_store.folder = folder.string();
  std::string texts[3];
  {
    auto image = std::make_unique<SaveImage>();
    fixtures::full_save_image(*image);
    for (int slot = 0; slot < 3; ++slot) {
      image->written += slot;
      texts[slot] = save_format_text(*image);
      std::ofstream(save_slot_path(fe->save_store, slot), std::ios::binary) << texts[slot];
    }
  }
  auto slots = std::make_unique<SaveSlots>();
  using Clock = std::chrono::steady_clock;
  double scan_s = 0, parse_s = 0;
  for (auto _ : state) {
    const Clock::time_point a = Clock::now();
    save_scan_slots(*fe, *slots);
    const Clock::time_point b = Clock::now();
    for (const std::string& text : texts) benchmark::DoNotOptimize(lsexp::sexp_parse(text).forms.size());
    const Clock::time_point c = Clock::now();
    scan_s += std::chrono::duration<double>(b - a).count();
    parse_s += std::chrono::duration<double>(c - b).count();
    if (slots->status[0] != kSaveLoaded) state.SkipWithError("a full slot did not load");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours"] = n / scan_s;
  state.counters["peer"] = n / parse_s;
  state.counters["scan_ms"] = 1000.0 * scan_s / n;
  state.SetLabel("slot scans/s of three full slots vs sexp_parse of their texts/s; scan_ms a scan");
  fs::remove_all(folder);
}
BENCHMARK(BM_ScanVsParse)->Unit(benchmark::kMillisecond);

// The reader alone on one full text in memory.
void BM_ReadText(benchmark::State& state) {
  auto image = std::make_unique<SaveImage>();
  fixtures::full_save_image(*image);
  const std::string text = save_format_text(*image);
  std::string error;
  for (auto _ : state) benchmark::DoNotOptimize(save_read_text(text, *image, error));
  state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_ReadText)->Unit(benchmark::kMicrosecond);

void BM_ParseText(benchmark::State& state) {
  auto image = std::make_unique<SaveImage>();
  fixtures::full_save_image(*image);
  const std::string text = save_format_text(*image);
  for (auto _ : state) benchmark::DoNotOptimize(lsexp::sexp_parse(text).forms.size());
}
BENCHMARK(BM_ParseText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

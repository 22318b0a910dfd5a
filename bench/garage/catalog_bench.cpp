// PartsCatalog::load of the cooked whole data folder (16, 43, 76, 69, 96,
// 107, 57 and 206 part and paint rows, 990 identities, 248 stock rows and
// 1,190 presets), against reading and parsing the same pack entries alone
// in the same run; the goal is within 1.5x (BM_load_vs_parse, ours / peer
// at least 0.667).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "src/garage/parts_catalog.h"
#include "src/garage/parts_catalog_internal.h"
#include "src/packs/pack_library.h"
#include "src/ui/ui_kit.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

struct Cooked {
  fixtures::DataFolder data{"garage_bench_cooked"};
  PackLibrary packs;
  Ui ui;
  bool ok = false;
  Cooked() {
    fixtures::write_whole_data_folder(data);
    std::string error;
    ok = packs.open(data.root, data.root + "/cache", error) && load_ui_images(ui, data.root, packs, error);
  }
};
Cooked& cooked() {
  static Cooked c;
  return c;
}

// The font and every table the load reads, each parsed once.
bool parse_entries(Ui& ui) {
  std::string error;
  bool ok = true;
  for (int32_t f = -1; f < kPartsFileCount; ++f) {
    lsexp::SexpDocument doc;
    ok &= ui_read_packed_file(ui, f < 0 ? "text/font.sexp" : parts_file_name(static_cast<PartsFile>(f)), doc, error);
    benchmark::DoNotOptimize(doc.forms.data());
  }
  return ok;
}

bool load_catalog(Ui& ui) {
  PartsCatalog c;
  std::string error;
  const bool ok = c.load(ui, error);
  benchmark::DoNotOptimize(c.vantoors.data());
  return ok;
}

// Both in each iteration; `ours` the loads a second, `peer` the bare parses
// a second.
void BM_load_vs_parse(benchmark::State& state) {
  Cooked& c = cooked();
  if (!c.ok) {
    state.SkipWithError("cook failed");
    return;
  }
  using clock = std::chrono::steady_clock;
  clock::duration parsing{}, loading{};
  for (auto _ : state) {
    const auto t0 = clock::now();
    bool ok = parse_entries(c.ui);
    const auto t1 = clock::now();
    ok &= load_catalog(c.ui);
    const auto t2 = clock::now();
    if (!ok) state.SkipWithError("load failed");
    parsing += t1 - t0;
    loading += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  const double parse = std::chrono::duration<double>(parsing).count();
  const double load = std::chrono::duration<double>(loading).count();
  state.counters["ours"] = load > 0 ? n / load : 0;
  state.counters["peer"] = parse > 0 ? n / parse : 0;
  state.SetLabel("loads/s; peer: reading and parsing the same entries");
}
BENCHMARK(BM_load_vs_parse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// One change check of 100 mods of 1,000 files each (mod_collect_changes,
// nothing changed) against find listing the same tree with each file's
// modification time (find -printf '%T@ %p\n', its output read whole), in the
// same run and interleaved, so a busy machine slows both alike. Counters are
// checks per second (higher is better): `ours` the collect, `peer` find.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/smoke.h"
#include "framework/mods/mods.h"

namespace {

namespace fs = std::filesystem;

// The smoke run checks a tree of five mods, once or twice.
const int kMods = bench_smoke_run() ? 5 : 100;
constexpr int kFilesPerMod = 1000;
constexpr int kFolders = 10;  // files spread over graphics and scripts sub-folders

struct Tree {
  fs::path root;
  lumek::ModsState state;
  Tree() {
    std::string tmpl = (fs::temp_directory_path() / "mod-watch-bench-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    for (int m = 0; m < kMods; ++m) {
      const fs::path mod = root / ("mod" + std::to_string(m));
      for (int k = 0; k < kFilesPerMod; ++k) {
        const fs::path dir = mod / (k % 2 ? "graphics" : "scripts") / ("d" + std::to_string(k % kFolders));
        if (k < kFolders) fs::create_directories(dir);
        std::ofstream(dir / ("f" + std::to_string(k) + ".png")) << k;
      }
      std::ofstream(mod / "info.toml") << "name = mod" << m << "\n";
      lumek::ModRecord r = lumek::mod_record_for_folder(mod.string());
      r.manifest_path.clear();
      r.id = "mod" + std::to_string(m);
      state.mods.push_back(r);
    }
    std::vector<std::string> g, s;
    lumek::mod_collect_changes(state, g, s);
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CollectVsFind(benchmark::State& state) {
  static Tree tree;
  const std::string cmd = "find '" + tree.root.string() + "' -type f -printf '%T@ %p\\n'";
  double ours = 0, peer = 0;
  size_t listed = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::string> g, s;
    const bool changed = lumek::mod_collect_changes(tree.state, g, s);
    benchmark::DoNotOptimize(changed);
    ours += seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    FILE* p = popen(cmd.c_str(), "r");
    char buf[1 << 16];
    for (size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) listed += n;
    if (p) pclose(p);
    peer += seconds_since(t0);
  }
  if (tree.state.watch_times.size() != static_cast<size_t>(kMods) * (kFilesPerMod + 1)) state.SkipWithError("files missing");
  benchmark::DoNotOptimize(listed);
  state.counters["ours"] = static_cast<double>(state.iterations()) / ours;
  state.counters["peer"] = static_cast<double>(state.iterations()) / peer;
  state.SetLabel("checks/s of 100,000 files; peer: find -printf '%T@ %p\\n'");
}
BENCHMARK(BM_CollectVsFind)->Unit(benchmark::kMillisecond)->MinTime(bench_smoke_run() ? 0.01 : 1.0);

}  // namespace
BENCHMARK_MAIN();

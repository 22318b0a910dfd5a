// The settings list page's build of a 200-setting category with a search
// text (the fresh settings view, the sort, the filter and the rows shown),
// against building the settings view and sorting its 200 rows alone in the
// same run: ours and peer in builds a second (goal: ours within 2x); and the
// allocations of one build, which must not grow from build to build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/framework/started_framework.h"
#include "framework/lumek/settings_pages.h"
#include "tests/fixtures/counting_new.h"

namespace {

constexpr int kSettings = 200;

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_SettingsListBuildVsViewSort(benchmark::State& state) {
  lumek_bench::StartedFramework fw("settings-bench");
  if (!fw.ok()) return state.SkipWithError("no temporary folder");
  lumek::FrameworkContext& ctx = fw.context();
  std::vector<lumek::SettingDef> defs;
  for (int k = 0; k < kSettings; ++k) {
    lumek::SettingDef d = lumek::menu_setting_float(lumek::SettingScope::top_level, "bench.row." + std::to_string(k),
                                                    "Row " + std::to_string(k), "Bench row number " + std::to_string(k),
                                                    {"Bench"}, 0, 100, 1, static_cast<float>(k % 100));
    d.order = (k * 37) % 50;
    defs.push_back(d);
  }
  lumek::lumek_register_settings(ctx, defs);
  ctx.ensure_defaults();
  const uint32_t page = lumek::menu_settings_category_page(ctx, "Bench");
  lumek::menu_stack_push(ctx.menu_stack, page);
  lumek::MenuStackEntry& top = ctx.menu_stack.stack.back();
  static_cast<lumek::SettingsListState*>(top.state)->search = "row 1";
  lumek::MenuContext mctx{&ctx, &ctx.menu_stack, 1280, 720, 0, page, top.state};
  lumek::MenuBuild out;

  lumek::menu_settings_build(out, mctx);
  long first = fixtures::new_calls();
  lumek::menu_settings_build(out, mctx);
  const long one_build = fixtures::new_calls() - first;
  long passes = 0, last = 0;
  size_t shown = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const long before = fixtures::new_calls();
    lumek::menu_settings_build(out, mctx);
    last = fixtures::new_calls() - before;
    shown += out.item_count;
    ++passes;
  }
  const double ours_s = seconds_since(t0);

  size_t sorted = 0;
  const auto t1 = std::chrono::steady_clock::now();
  for (long p = 0; p < passes; ++p) {
    lumek::SettingsView view = lumek::lumek_build_settings_view(ctx, 0);
    std::vector<lumek::SettingsViewEntry> rows = view.categories["Bench"];
    std::stable_sort(rows.begin(), rows.end(),
                     [](const lumek::SettingsViewEntry& a, const lumek::SettingsViewEntry& b) {
                       return a.def->order != b.def->order ? a.def->order < b.def->order : a.def->label < b.def->label;
                     });
    sorted += rows.size();
  }
  const double peer_s = seconds_since(t1);
  benchmark::DoNotOptimize(shown);
  benchmark::DoNotOptimize(sorted);

  state.counters["ours"] = static_cast<double>(passes) / ours_s;
  state.counters["peer"] = static_cast<double>(passes) / peer_s;
  state.counters["allocation_growth"] = static_cast<double>(last - one_build);
}
BENCHMARK(BM_SettingsListBuildVsViewSort)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();

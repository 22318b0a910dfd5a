// The longest stand tick (update and draw, what every garage screen runs
// once a tick) while the stand loads a machine of the whole data folder on
// its worker, against the longest tick with that machine cached, in the
// same run. Goals: the loading tick at most 1.5x the cached one
// (BM_StandTickWhileLoading@ratio), and below 16.7 ms (@longest_ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "src/garage/model_stand.h"
#include "src/packs/pack_library.h"
#include "src/render/render.h"
#include "src/ui/ui_kit.h"
#include "tests/fixtures/model_stand_fixture.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

struct Cooked {
  fixtures::DataFolder data{"stand_bench_cooked"};
  PackLibrary packs;
  bool ok = false;
  Cooked() {
    fixtures::write_whole_data_folder(data);
    std::string error;
    ok = packs.open(data.root, data.root + "/cache", error);
  }
};
Cooked& cooked() {
  static Cooked c;
  return c;
}

BuildRow machine(int32_t colour) {
  BuildRow r;
  r.body = r.leg = r.chip = 0;
  r.arm_a = r.arm_b = 0;
  r.colour = colour;
  return r;
}

// Longest tick in ms over `ticks` ticks, or until the machine shows when
// ticks is 0.
double longest_tick(Ui& ui, ModelStand& stand, int ticks) {
  double longest = 0;
  for (int i = 0; ticks == 0 ? !stand.machine && i < 100000 : i < ticks; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    ui.clear_draw_list();
    garage_stand_update(ui, stand);
    garage_stand_draw(ui, stand);
    const auto t1 = std::chrono::steady_clock::now();
    longest = std::max(longest, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return longest;
}

void BM_StandTickWhileLoading(benchmark::State& state) {
  Cooked& c = cooked();
  if (!c.ok) {
    state.SkipWithError("the whole data folder did not cook");
    return;
  }
  Renderer renderer;  // no device: the uploads and draws stay on the CPU side
  double loading = 0, cached = 0;
  int32_t colour = 0;
  for (auto _ : state) {
    Ui ui;
    ui.packs = &c.packs;
    ui.renderer = &renderer;
    fixtures::add_model_viewer_tables(ui.layout_cache);
    ModelStand stand;
    garage_stand_load_layout(ui, stand, kStandHub);
    garage_stand_show(stand, machine(++colour % 50));
    loading = std::max(loading, longest_tick(ui, stand, 0));
    cached = std::max(cached, longest_tick(ui, stand, 30));
  }
  state.counters["longest_ms"] = loading;
  state.counters["cached_ms"] = cached;
  state.counters["ratio"] = cached > 0 ? loading / cached : 0;
}
BENCHMARK(BM_StandTickWhileLoading)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

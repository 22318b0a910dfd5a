// The longest garage hub tick (the front end's tick of state 4: the hub's
// update and drawing with the model stand inside) while the stand loads a
// machine of the whole data folder on its worker, against the longest hub
// tick with that machine cached, in the same run. Both windows start at the
// first update after the hub's opening and cover the same sub-states: the
// loading one runs until the machine shows, the cached one (the hub entered
// again) at least as many ticks and no fewer than 30. Goals: the loading
// tick at most 1.5x the cached one (BM_StandTickWhileLoading@ratio), and
// below 16.7 ms (@longest_ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "framework/lsexp/sexp.h"
#include "src/frontend/frontend.h"
#include "src/garage/garage_screens.h"
#include "src/packs/pack_library.h"
#include "src/render/render.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"
#include "tests/fixtures/model_stand_fixture.h"
#include "tests/fixtures/states_table.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

constexpr int32_t kHubState = 4;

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

// Garage 0 holds body 0, legs 0, chip 0 and arm weapon 0 on both arms: the
// whole machine the stand loads from the folder's body, leg and arm packs.
void fill_garage(World& world, FrontEnd& fe) {
  fe.parts.bodies.resize(1);
  fe.parts.legs.resize(1);
  fe.parts.arm_weapons.resize(1);
  fe.parts.chips.resize(1);
  Garages& g = world.garages;
  const int16_t kinds[5] = {kPartBody, kPartLeg, kPartChip, kPartArmWeapon, kPartArmWeapon};
  for (int i = 0; i < 5; ++i) {
    g.items[i].kind = kinds[i];
    g.items[i].part = 0;
    g.items[i].garage = 0;
  }
  Garage& gar = g.garages[0];
  gar.body = 0;
  gar.leg = 1;
  gar.chip = 2;
  gar.arm[0] = 3;
  gar.arm[1] = 4;
  gar.name[0] = 5;
  fe.build_index = 0;
}

// Leaves the hub (when it runs) and enters it again: the enter tick and the
// opening update, which asks for nothing yet, are not timed.
void enter_hub(FrontEnd& fe, Ui& ui) {
  state_change(fe, ui, kHubState);
  for (int i = 0; i < 2; ++i) {
    ui.clear_draw_list();
    frontend_tick(fe, ui);
  }
}

double tick_ms(FrontEnd& fe, Ui& ui) {
  const auto t0 = std::chrono::steady_clock::now();
  ui.clear_draw_list();
  frontend_tick(fe, ui);
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

void BM_StandTickWhileLoading(benchmark::State& state) {
  Cooked& c = cooked();
  if (!c.ok) {
    state.SkipWithError("the whole data folder did not cook");
    return;
  }
  Renderer renderer;  // no device: the uploads and draws stay on the CPU side
  auto world = std::make_unique<World>();
  auto fe = std::make_unique<FrontEnd>();
  GameOptions options;
  Ui ui;
  ui.packs = &c.packs;
  ui.renderer = &renderer;
  fixtures::add_model_viewer_tables(ui.layout_cache);
  // Every image a 10 x 10 picture, so the hub's sprites are placed and drawn.
  ui.images.images.resize(4000);
  for (UiImage& im : ui.images.images) {
    im.slot = 0;
    im.x1 = 10;
    im.y1 = 10;
  }
  fe->world = world.get();
  fe->game_options = &options;
  frontend_read_states(*fe, lsexp::sexp_parse(fixtures::states_table_text()));
  fill_garage(*world, *fe);
  double loading = 0, cached = 0;
  int32_t colour = 0;
  for (auto _ : state) {
    // A new colour each round: a machine the stand has not cached.
    world->garages.garages[0].colour = static_cast<uint8_t>(++colour % 50);
    enter_hub(*fe, ui);
    if (fe->current != kHubState || fe->stand.machine) {
      state.SkipWithError("the hub did not open with the machine loading");
      return;
    }
    int ticks = 0;
    for (; !fe->stand.machine && ticks < 100000; ++ticks) loading = std::max(loading, tick_ms(*fe, ui));
    enter_hub(*fe, ui);
    for (int i = 0; i < std::max(ticks, 30); ++i) cached = std::max(cached, tick_ms(*fe, ui));
    if (!fe->stand.machine) {
      state.SkipWithError("the machine did not show");
      return;
    }
  }
  state.counters["longest_ms"] = loading;
  state.counters["cached_ms"] = cached;
  state.counters["ratio"] = cached > 0 ? loading / cached : 0;
}
BENCHMARK(BM_StandTickWhileLoading)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

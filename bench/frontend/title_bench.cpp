// One title-menu update (main menu, backdrop drifting) timed alternately
// with ui_submit_frame of the draw list that update made, in the same run.
// The Ui names a texture for every image, cached as after a run's first
// frame, so the submit resolves and fits what the update drew.
//   BM_TitleUpdate  `ours` title updates a second, `peer` submits a second,
//                   `ratio` update time / submit time (goal below 1)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <memory>

#include "src/frontend/frontend.h"
#include "src/frontend/title.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds(clock_type::time_point a, clock_type::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void numbers(Ui& ui, const char* table, std::vector<double> v) {
  LayoutTable t;
  t.name = table;
  t.count = static_cast<int32_t>(v.size());
  t.numbers = std::move(v);
  ui.layout_cache["title"].push_back(std::move(t));
}

void BM_TitleUpdate(benchmark::State& state) {
  auto world = std::make_unique<World>();
  auto fe = std::make_unique<FrontEnd>();
  Ui ui;
  fe->world = world.get();
  ui.images.images.resize(4000);
  for (UiImage& im : ui.images.images) {
    im.slot = 0;
    im.x1 = 64;
    im.y1 = 32;
  }
  // Every image and the bound sets' sprites name a texture, resolved from
  // the cache as a run resolves them after its first frame.
  for (int i = 0; i < 4000; ++i) ui.image_files.push_back("ui/images/i" + std::to_string(i) + ".png");
  for (int i = 0; i < 16; ++i) ui.sprite_files[520 + i] = "textures/title/t" + std::to_string(i) + ".png";
  numbers(ui, "title_menu_sprites", {100, 101, 102, 103, 104, 105, 106, 107, 108, 109});
  numbers(ui, "title_menu_at", {200, 300, 200, 340, 200, 380, 200, 300, 200, 340});
  LayoutTable backdrop;
  backdrop.name = "title_backdrop_sprites";
  backdrop.sprite_slots = {{2600, 0, 0, 257, 0xFFFFFFFFu, 1, 0}, {2601, 320, 0, 257, 0xFFFFFFFFu, 1, 0}, {-1}};
  ui.layout_cache["title"].push_back(backdrop);
  fe->current = 21;
  fe->previous = 40;
  fe->entered = true;
  title_screen_enter(*fe, ui);
  ui.fade_state = 0;
  title_screen_update(*fe, ui);  // to the main menu
  std::FILE* keep = stderr;      // the first frame's misses are not what is timed
  stderr = std::fopen("/dev/null", "w");
  ui_submit_frame(ui);
  std::fclose(stderr);
  stderr = keep;

  double ours = 0, peer = 0;
  for (auto _ : state) {
    ui.clear_draw_list();
    fe->screen.record<TitleScreen>().idle_timer = 1 << 20;
    auto t0 = clock_type::now();
    title_screen_update(*fe, ui);
    auto t1 = clock_type::now();
    ui_submit_frame(ui);
    auto t2 = clock_type::now();
    benchmark::DoNotOptimize(ui.output.data());
    ours += seconds(t0, t1);
    peer += seconds(t1, t2);
  }
  if (fe->screen.phase != 2) state.SkipWithError("the title left its main menu");
  const double n = static_cast<double>(state.iterations());
  state.counters["ours"] = n / ours;
  state.counters["peer"] = n / peer;
  state.counters["ratio"] = ours / peer;
  state.SetLabel("title updates/s; peer: ui_submit_frame of its list");
}
BENCHMARK(BM_TitleUpdate);

}  // namespace
BENCHMARK_MAIN();

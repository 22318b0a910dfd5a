// One name entry update with both glyph pages cross-fading, timed
// alternately with ui_submit_frame of the draw list that update made, in the
// same run so a busy machine slows both alike.
//   BM_NameEntryUpdate  `ours` updates a second, `peer` submits a second,
//                       `ratio` ours' time / peer's time (goal below 1),
//                       `sprites` requests one update draws
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "src/frontend/frontend.h"
#include "src/frontend/name_entry.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds(clock_type::time_point a, clock_type::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Every cell of both pages holds a glyph; the layout spreads the grid and
// the image table has every image the screen draws.
void fill_screen_data(Ui& ui) {
  ui.font.advance.assign(512, 18);
  ui.font.left.assign(512, 0);
  LayoutTable& grid = ui.layout_cache["name_entry"].emplace_back();
  grid.name = "name_entry_grid";
  for (uint32_t i = 0; i < 180; ++i) {
    const uint32_t cp = 0x4E00 + i;
    grid.strings.push_back(std::string{static_cast<char>(0xE0 | (cp >> 12)),
                                       static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                                       static_cast<char>(0x80 | (cp & 0x3F))});
    ui.font.glyph_of[cp] = static_cast<int32_t>(i + 1);
  }
  LayoutTable& layout = ui.layout_cache["name_entry"].emplace_back();
  layout.name = "name_entry_layout";
  std::vector<double> l(40, 0.0);
  l[1] = 2090, l[5] = 2091, l[9] = 2092, l[32] = 34, l[33] = 26, l[34] = 170, l[36] = 18;
  for (int t = 0; t < 4; ++t) l[16 + 4 * t] = 2101 + t;
  layout.row_numbers = {{}, {}, l};
  LayoutTable& sprites = ui.layout_cache["name_entry"].emplace_back();
  sprites.name = "name_entry_sprites";
  for (int i = 0; i < 6; ++i) sprites.sprite_slots.push_back(SpriteSlot{2080 + i, 10.0f * i, 20, 1, 0xFFFFFFFFu, 1, 0});
  ui.images.images.resize(3800);
  ui.image_files.resize(3800);
  for (size_t i = 0; i < ui.images.images.size(); ++i) {
    ui.images.images[i].x1 = 32;
    ui.images.images[i].y1 = 24;
    ui.image_files[i] = "ui/images/image_" + std::to_string(i) + ".png";
  }
}

void BM_NameEntryUpdate(benchmark::State& state) {
  auto world = std::make_unique<World>();
  auto fe = std::make_unique<FrontEnd>();
  GameOptions options;
  Ui ui;
  ui.data_folder = "name_entry_bench";
  fill_screen_data(ui);
  fe->world = world.get();
  fe->game_options = &options;
  for (int i = 0; i < 10; ++i) world->profile.name[i] = i < 5 ? static_cast<int16_t>(i + 1) : -1;
  frontend_target_pilot_name(*fe);
  std::FILE* keep = stderr;  // the fixture's missing packs and textures are told once
  stderr = std::fopen("/dev/null", "w");
  fe->current = 8;
  state_enter(*fe, ui, 22);
  for (int i = 0; i < 200 && fe->screen.phase != 2; ++i) state_update(*fe, ui);
  ui_submit_frame(ui);
  std::fclose(stderr);
  stderr = keep;
  if (fe->screen.phase != 2) {
    state.SkipWithError("the screen did not reach its typing phase");
    return;
  }
  NameEntryScreen& r = fe->screen.record<NameEntryScreen>();
  r.header_alpha = r.panel_alpha = 1.0f;
  r.slide_x = 289.0f;
  r.pop_count = 10;
  r.page = 1;
  r.menu_item = 1;
  r.previous_page = 0;

  double ours = 0, peer = 0;
  size_t sprites = 0;
  for (auto _ : state) {
    r.page_fade = 0.5f;  // both pages drawn
    ui.clear_draw_list();
    auto t0 = clock_type::now();
    name_entry_screen(*fe, ui);
    auto t1 = clock_type::now();
    ui_submit_frame(ui);
    auto t2 = clock_type::now();
    benchmark::DoNotOptimize(ui.output.data());
    sprites = ui.sprites.size();
    ours += seconds(t0, t1);
    peer += seconds(t1, t2);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours"] = n / ours;
  state.counters["peer"] = n / peer;
  state.counters["ratio"] = ours / peer;
  state.counters["sprites"] = static_cast<double>(sprites);
  state.SetLabel("name entry updates/s; peer: ui_submit_frame of its list");
}
BENCHMARK(BM_NameEntryUpdate);

}  // namespace
BENCHMARK_MAIN();

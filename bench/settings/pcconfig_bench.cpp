// One PC CONFIG tick (the runner and the drawing of the ten-row INPUT page)
// timed alternately with one tick of the console game's options screen, on
// its layout tables, on the same Ui, in the same run so a busy machine slows
// both alike.
//   BM_PcConfigTick  `ours` PC CONFIG ticks a second, `peer` options-screen
//                    ticks a second, `ratio` ours / peer (goal: at least
//                    0.5, at most 2x the time), `allocations` operator new
//                    calls a PC CONFIG tick once its strings have grown,
//                    `sprites` and `peer_sprites` the requests each draws
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "src/frontend/frontend.h"
#include "src/settings/install_settings.h"
#include "src/settings/pcconfig_screen.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"
#include "tests/fixtures/counting_new.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds(clock_type::time_point a, clock_type::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Every image the two screens draw, 32 x 24; a label font of capitals.
void fill_screen_data(Ui& ui, PcArt& art) {
  ui.images.images.resize(3800);
  ui.image_files.resize(3800);
  for (size_t i = 0; i < ui.images.images.size(); ++i) {
    ui.images.images[i].x1 = 32;
    ui.images.images[i].y1 = 24;
    ui.image_files[i] = "ui/images/image_" + std::to_string(i) + ".png";
  }
  art.loaded = true;
  art.label_font.baseline = art.button_font.baseline = 14;
  art.label_font.space = art.button_font.space = 6;
  for (char c = 'A'; c <= 'Z'; ++c) {
    art.label_font.glyphs[uint8_t(c)] = PcArtGlyph{100 + c, 0, 9, 14, 18};
    art.button_font.glyphs[uint8_t(c)] = PcArtGlyph{200 + c, 0, 11, 16, 30};
  }
  for (char c = '0'; c <= '9'; ++c) art.label_font.glyphs[uint8_t(c)] = PcArtGlyph{100 + c, 0, 8, 14, 18};
}

// The options screen's layout tables as the game's layout file has them:
// the backdrop and title, the 12 row images, the rows' places and the help
// lines, so its tick draws what the real one does.
LayoutTable& table(Ui& ui, const char* name) {
  LayoutTable& t = ui.layout_cache["options"].emplace_back();
  t.name = name;
  return t;
}

void add_options_layouts(Ui& ui) {
  LayoutTable& slots = table(ui, "options_sprites");
  slots.sprite_slots = {{2100, 0, 0, 1, 0xFFFFFFFFu, 1, 0}, {2101, 330, 20, 2, 0xFFFFFFFFu, 1, 0}, {-1}};
  table(ui, "options_item_sprites").numbers = {2121, 2120, 2119, 2118, 2123, 2122, 2126, 2125, 2111, 2110, 2109, 2108};
  table(ui, "options_item_positions").numbers = {220, 130, 220, 170, 0, 0, 0, 0, 0, 0, 0, 0};
  table(ui, "options_help_lines").strings = {
      "Turn the pad's vibration on or off.", "Music and sound levels.", "Choose the pad's buttons.",
      "Move the picture on the screen.",     "Put every setting back.", "Back to the title."};
}

void BM_PcConfigTick(benchmark::State& state) {
  auto world = std::make_unique<World>();
  auto options_fe = std::make_unique<FrontEnd>();
  auto pc_fe = std::make_unique<FrontEnd>();
  GameOptions options;
  InstallSettings settings;
  Ui ui;
  ui.data_folder = "pcconfig_bench";
  fill_screen_data(ui, pc_fe->pc_art);
  add_options_layouts(ui);
  for (FrontEnd* fe : {options_fe.get(), pc_fe.get()}) {
    fe->world = world.get();
    fe->game_options = &options;
    fe->install_settings = &settings;
  }
  std::FILE* keep = stderr;  // the fixture's missing packs and textures are told once
  stderr = std::fopen("/dev/null", "w");
  options_fe->current = 26;
  state_enter(*options_fe, ui, 26);
  for (int i = 0; i < 200; ++i) state_update(*options_fe, ui);
  pc_fe->current = kStatePcConfig;
  pcconfig_enter(*pc_fe, ui);
  PcConfigScreen& s = pc_fe->pc_config;
  s.page = kPcPageInput;
  s.focus_items = true;
  auto pc_tick = [&] {
    ui.clear_draw_list();
    pcconfig_run_options(*pc_fe, ui);
    pcconfig_draw_screen(*pc_fe, ui, true);
  };
  for (int i = 0; i < 10; ++i) pc_tick();  // every row's strings grown once
  std::fclose(stderr);
  stderr = keep;

  double ours = 0, peer = 0;
  long allocations = 0;
  size_t ours_sprites = 0, peer_sprites = 0;
  for (auto _ : state) {
    const long before = fixtures::new_calls();
    auto t0 = clock_type::now();
    pc_tick();
    auto t1 = clock_type::now();
    allocations += fixtures::new_calls() - before;
    ours_sprites = ui.sprites.size();
    ui.clear_draw_list();
    auto t2 = clock_type::now();
    state_update(*options_fe, ui);
    auto t3 = clock_type::now();
    benchmark::DoNotOptimize(ui.sprites.data());
    peer_sprites = ui.sprites.size();
    ours += seconds(t0, t1);
    peer += seconds(t2, t3);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours"] = n / ours;
  state.counters["peer"] = n / peer;
  state.counters["ratio"] = peer / ours;
  state.counters["allocations"] = static_cast<double>(allocations) / n;
  state.counters["sprites"] = static_cast<double>(ours_sprites);
  state.counters["peer_sprites"] = static_cast<double>(peer_sprites);
  state.SetLabel("PC CONFIG ticks/s; peer: the options screen's ticks/s");
}
BENCHMARK(BM_PcConfigTick);

}  // namespace
BENCHMARK_MAIN();

// One setup window frame with a warm text cache against a bare clear and
// present of the same window, on SDL's software renderer (the offscreen
// video driver, so no display is needed). The figure is the setup frame's
// time over the bare frame's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "src/import/setup_window.h"
#include "src/ui/ui.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Bench {
  SetupWindow w;
  bool ok = false;
  std::string error;
  Bench() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    // The offscreen window's present goes through Mesa's llvmpipe, which
    // rasterizes on every core; the setup frame's drawing runs on this one,
    // so the present is held to this thread too, in both frames alike.
    setenv("LP_NUM_THREADS", "0", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 ||
        SDL_CreateWindowAndRenderer(1280, 960, 0, &w.window, &w.renderer) != 0) {
      error = SDL_GetError();
      return;
    }
    SDL_RenderSetLogicalSize(w.renderer, 1280, 960);
    std::string fonts;
    ui_base_path(&fonts, "assets");
    ok = setup_painter_open(w.painter, w.renderer, fonts + "/fonts", error);
  }
  ~Bench() {
    setup_painter_close(w.painter);
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    if (w.window) SDL_DestroyWindow(w.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

// The first screen with its three buttons and a status line.
void BM_SetupFrame(benchmark::State& state) {
  Bench b;
  if (!b.ok) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  b.w.buttons = setup_buttons_for(b.w);
  b.w.status_line = "Stopped. Drag the disc in again whenever you like.";
  const std::string footer = setup_version_footer();
  setup_draw_frame(b.w, footer);  // warms the text cache
  SDL_RenderPresent(b.w.renderer);
  double setup_s = 0, bare_s = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    setup_draw_frame(b.w, footer);
    SDL_RenderPresent(b.w.renderer);
    auto t1 = Clock::now();
    SDL_SetRenderDrawColor(b.w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(b.w.renderer);
    SDL_RenderPresent(b.w.renderer);
    auto t2 = Clock::now();
    setup_s += std::chrono::duration<double>(t1 - t0).count();
    bare_s += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["setup_over_bare"] = bare_s > 0 ? setup_s / bare_s : 0;
  state.counters["setup_ms"] = setup_s * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SetupFrame)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();

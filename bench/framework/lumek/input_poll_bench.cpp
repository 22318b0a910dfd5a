// The framework's once-a-frame input poll with four SDL2 virtual pads open
// and the mouse mapped over a render target: at most 20 us a poll, and no
// heap allocation after the first poll (counted by the replaced operator new).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "framework/core/paths.h"
#include "framework/lumek/framework.h"
#include "tests/fixtures/counting_new.h"
#include "tests/input/virtual_pad_desc.h"

namespace {

void BM_PollFourPads(benchmark::State& state) {
  std::string root = (std::filesystem::temp_directory_path() / "poll-bench-XXXXXX").string();
  if (!mkdtemp(root.data())) return state.SkipWithError("no temporary folder");
  SDL_Init(SDL_INIT_GAMECONTROLLER);
  for (int i = 0; i < 4; ++i) {
    SDL_VirtualJoystickDesc desc = input_test::virtual_pad_desc("Poll bench pad");
    SDL_JoystickAttachVirtualEx(&desc);
  }
  lumek::FrameworkConfig config;
  config.data_root = root;
  lumek::lumek_resolve_roots(config);
  lumek::Framework fw;
  lumek::lumek_create(fw);
  fw.start(config);
  SDL_Event e;
  while (SDL_PollEvent(&e)) fw.handle_event(e);
  lumek::FrameworkContext& ctx = fw.context();
  // A software renderer stands in for the window's, so the mapping runs whole.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA8888);
  ctx.video = std::make_unique<lumek::FrameworkVideo>();
  ctx.video->renderer = SDL_CreateSoftwareRenderer(surface);
  ctx.video->render_width = 640;
  ctx.video->render_height = 480;
  if (ctx.pads.size() != 4) state.SkipWithError("the four virtual pads did not open");

  fw.poll_input();  // the first poll may size the snapshot's storage
  const long before = fixtures::new_calls();
  for (auto _ : state) {
    fw.poll_input();
    benchmark::DoNotOptimize(ctx.input.gamepads.data());
  }
  state.counters["allocations"] = static_cast<double>(fixtures::new_calls() - before);

  SDL_DestroyRenderer(ctx.video->renderer);
  ctx.video->renderer = nullptr;
  ctx.video.reset();
  SDL_FreeSurface(surface);
  fw.shutdown();
  lumek::lumek_destroy(fw);
  SDL_Quit();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_PollFourPads)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

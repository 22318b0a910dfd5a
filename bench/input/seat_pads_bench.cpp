// One fixed step's seat pads: four seats on the built-in binds, each holding
// one of four SDL2 virtual pads, reported with Framework::poll_input (which
// the build runs first) measured in the same run. Goal: under 20 us a step.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "framework/core/paths.h"
#include "framework/lumek/framework.h"
#include "src/input/registration.h"
#include "src/input/seat_pads.h"
#include "src/input/seats.h"
#include "tests/input/virtual_pad_desc.h"

namespace {

// The constructor brings up SDL, the virtual pads, the framework and the seats in that order, so
// the pads already exist when the first refresh looks for them. The benchmark then only has to
// repeat the build step.
struct Rig {
  std::string root;
  lumek::Framework fw;
  SeatTable seats;
  GameInput input;
  SeatPadParams params;

  Rig() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "seat-bench-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs the string's own buffer, and root copies
    // the finished path out of it.
    root = mkdtemp(tmpl.data());
    SDL_Init(SDL_INIT_GAMECONTROLLER);
    for (int i = 0; i < 4; ++i) {
      SDL_VirtualJoystickDesc desc = input_test::virtual_pad_desc("Bench pad", 26);
      const int index = SDL_JoystickAttachVirtualEx(&desc);
      SDL_Joystick* joy = SDL_JoystickOpen(index);
      // Each pad gets its own stick value: 0, 8000, 16000 and 24000. A sixth pad would ask for
      // 40000, past the Sint16 limit of 32767. SDL applies virtual values at its next joystick
      // update, which the event loop below brings about.
      SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(8000 * i));
      SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
    }
    lumek::FrameworkConfig config;
    config.data_root = root;
    lumek::lumek_resolve_roots(config);
    lumek::lumek_create(fw);
    fw.start(config);
    input_register_game_input(fw);
    seats.reset();
    // The loop below reads connected_pads, so a refresh has to come before it; the second refresh
    // follows the joins.
    seat_refresh(seats, fw);
    for (int32_t id : seats.connected_pads) seats.join(seat_device_pad(id));
    seat_refresh(seats, fw);
    // Drains the events of the setup into the input, so that they are not left queued for the
    // timed steps.
    SDL_Event e;
    while (SDL_PollEvent(&e)) input_accumulate_event(input, fw, e);
  }
  ~Rig() {
    fw.shutdown();
    lumek::lumek_destroy(fw);
    SDL_Quit();
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

void BM_BuildSeatPadsFourPads(benchmark::State& state) {
  Rig rig;
  // The framework's own snapshot alone, for the ratio.
  const int kPolls = 2000;
  const uint64_t t0 = SDL_GetPerformanceCounter();
  for (int i = 0; i < kPolls; ++i) rig.fw.poll_input();
  const double poll_ns = static_cast<double>(SDL_GetPerformanceCounter() - t0) * 1e9 /
                         static_cast<double>(SDL_GetPerformanceFrequency()) / kPolls;
  uint64_t spent = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    // Timed by hand around the build alone, so the figure compares directly with poll_ns.
    const uint64_t s = SDL_GetPerformanceCounter();
    input_build_seat_pads(rig.input, rig.fw, rig.params);
    spent += SDL_GetPerformanceCounter() - s;
    ++steps;
    benchmark::DoNotOptimize(rig.input.pads);
  }
  const double step_ns = static_cast<double>(spent) * 1e9 / static_cast<double>(SDL_GetPerformanceFrequency()) /
                         static_cast<double>(steps);
  state.counters["poll_input_ns"] = poll_ns;
  // The build contains a poll of its own, so 1.5 would mean the seat work adds half a poll.
  state.counters["ratio_to_poll"] = poll_ns > 0 ? step_ns / poll_ns : 0;
  // Reads 4 when every seat holds its pad; a lower figure means the steps did less work than
  // intended.
  state.counters["connected"] = rig.input.pads[0].connected + rig.input.pads[1].connected +
                                rig.input.pads[2].connected + rig.input.pads[3].connected;
}
BENCHMARK(BM_BuildSeatPadsFourPads)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

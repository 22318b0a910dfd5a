// The frame pacing's wait at caps of 30, 60, 144 and 500 frames a second:
// two seconds of empty frames paced by settings_pace_frame, then two seconds
// of the same frames waiting out the same remaining time with SDL_Delay.
// Figures (lower is better): mean_error, the mean period's distance from the
// target over the target; p99_ratio, the 99th percentile of |period - target|
// over SDL_Delay's; cpu_share, the processor time over the wall time.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "src/settings/settings.h"

namespace {

constexpr double kRunSeconds = 2.0;

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double p99_error(std::vector<double> periods, double target) {
  for (double& p : periods) p = std::fabs(p - target);
  const size_t k = std::min(periods.size() - 1, static_cast<size_t>(static_cast<double>(periods.size()) * 0.99));
  std::nth_element(periods.begin(), periods.begin() + static_cast<long>(k), periods.end());
  return periods[k];
}

void BM_Pace(benchmark::State& state) {
  InstallSettings settings;
  settings.frame_cap = static_cast<int32_t>(state.range(0));
  const double target = 1.0 / settings.frame_cap;
  for (auto _ : state) {
    std::vector<double> ours, peer;
    const double cpu0 = cpu_seconds();
    const uint64_t begin = platform_ticks_ns();
    uint64_t start = begin;
    while (static_cast<double>(start - begin) * 1e-9 < kRunSeconds) {
      settings_pace_frame(settings, start, false, false);
      const uint64_t next = platform_ticks_ns();
      ours.push_back(static_cast<double>(next - start) * 1e-9);
      start = next;
    }
    const double wall = static_cast<double>(start - begin) * 1e-9;
    const double cpu = cpu_seconds() - cpu0;

    const uint64_t peer_begin = platform_ticks_ns();
    start = peer_begin;
    while (static_cast<double>(start - peer_begin) * 1e-9 < kRunSeconds) {
      const uint64_t goal = start + static_cast<uint64_t>(target * 1e9);
      const uint64_t now = platform_ticks_ns();
      if (now < goal) SDL_Delay(static_cast<uint32_t>((goal - now) / 1000000));
      const uint64_t next = platform_ticks_ns();
      peer.push_back(static_cast<double>(next - start) * 1e-9);
      start = next;
    }

    const double mean = wall / static_cast<double>(ours.size());
    const double ours_p99 = p99_error(ours, target);
    const double peer_p99 = p99_error(peer, target);
    state.counters["mean_error"] = std::fabs(mean - target) / target;
    state.counters["p99_ratio"] = peer_p99 > 0 ? ours_p99 / peer_p99 : 0.0;
    state.counters["cpu_share"] = cpu / wall;
    state.counters["p99_us"] = ours_p99 * 1e6;
    state.counters["sdl_delay_p99_us"] = peer_p99 * 1e6;
  }
}
BENCHMARK(BM_Pace)->Arg(30)->Arg(60)->Arg(144)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

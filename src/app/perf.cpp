#include "src/app/perf.h"

#include "platform/time.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kMaxSamples = 16384;

struct PerfStats {
  double report_period = 10.0;
  bool first_frame_seen = false;
  uint64_t period_start_ns = 0;
  uint64_t last_frame_ns = 0;
  uint64_t slots[12] = {};
  uint64_t slot_sums[12] = {};
  int frames = 0;
  std::vector<float> frame_ms, cpu_ms, world_us, gpu_ms;
  double cpu_ms_sum = 0;
  double gpu_sums[5] = {};
  int gpu_frames = 0;
  int pipelines = 0;
  uint64_t pipeline_ns = 0;
  int sets = 0;
  int uploads = 0;
  uint64_t upload_bytes = 0;
  std::string swapchain_note = "swapchain ?";

  PerfStats() {
    if (const char* e = std::getenv("KESTRELGRIND_PERF")) {
      report_period = std::strtod(e, nullptr);
      if (report_period < 0) report_period = 0;
    }
    frame_ms.reserve(4096);
    cpu_ms.reserve(4096);
    world_us.reserve(4096);
    gpu_ms.reserve(4096);
  }
};

PerfStats& stats() {
  static PerfStats s;
  return s;
}

void add_sample(std::vector<float>& v, float x) {
  if (v.size() < kMaxSamples) v.push_back(x);
}

float percentile(std::vector<float>& v, float p) {
  if (v.empty()) return 0.0f;
  size_t n = v.size();
  size_t k = std::min(n - 1, static_cast<size_t>(static_cast<float>(n) * p));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

}  // namespace

uint64_t run_perf_now() { return platform_ticks_ns(); }

void run_perf_add_time(uint8_t slot, uint64_t ns) {
  if (slot < 12) stats().slots[slot] += ns;
}

void run_perf_log_load(const char* name, uint64_t start_ns) {
  SDL_Log("load: %s in %.1f ms", name, static_cast<double>(run_perf_now() - start_ns) * 1e-6);
}

void run_perf_add_world_step(uint64_t ns) {
  add_sample(stats().world_us, static_cast<float>(ns) * 0.001f);
}

void run_perf_add_gpu_times(float scene, float composite, float two_d, float gamma, float blit) {
  PerfStats& s = stats();
  float t[5] = {scene, composite, two_d, gamma, blit};
  float sum = 0;
  for (int i = 0; i < 5; ++i) {
    s.gpu_sums[i] += t[i];
    sum += t[i];
  }
  add_sample(s.gpu_ms, sum);
  ++s.gpu_frames;
}

void run_perf_count_pipeline(uint64_t ns) {
  ++stats().pipelines;
  stats().pipeline_ns += ns;
}

void run_perf_count_set() { ++stats().sets; }

void run_perf_count_upload(uint64_t bytes) {
  ++stats().uploads;
  stats().upload_bytes += bytes;
}

void run_perf_note_swapchain(int frames_in_flight, const char* mode, int images, int width, int height,
                             int target_width, int target_height) {
  char text[160];
  std::snprintf(text, sizeof text, "%d in flight, %s, %d images, %dx%d, targets %dx%d", frames_in_flight, mode,
                images, width, height, target_width, target_height);
  stats().swapchain_note = text;
  SDL_Log("render: swapchain %s", text);
}

void run_perf_frame_end(uint64_t frame_start_ns) {
  PerfStats& s = stats();
  uint64_t now = run_perf_now();
  if (s.first_frame_seen) {
    add_sample(s.frame_ms, static_cast<float>(frame_start_ns - s.last_frame_ns) * 1e-6f);
  } else {
    s.first_frame_seen = true;
    s.period_start_ns = now;
    SDL_Log("load: start to the first frame in %.1f ms", static_cast<double>(now) * 1e-6);
  }
  s.last_frame_ns = frame_start_ns;
  uint64_t waits = s.slots[6] + s.slots[8] + s.slots[11];
  uint64_t elapsed = now - frame_start_ns;
  uint64_t busy = waits > elapsed ? 0 : elapsed - waits;
  add_sample(s.cpu_ms, static_cast<float>(busy) * 1e-6f);
  s.cpu_ms_sum += static_cast<double>(busy) * 1e-6;
  for (int i = 0; i < 12; ++i) {
    s.slot_sums[i] += s.slots[i];
    s.slots[i] = 0;
  }
  ++s.frames;
  if (s.report_period > 0 && static_cast<double>(now - s.period_start_ns) * 1e-9 >= s.report_period) {
    run_perf_report(now);
  }
}

void run_perf_report(uint64_t now_ns) {
  PerfStats& s = stats();
  float f50 = percentile(s.frame_ms, 0.5f), f99 = percentile(s.frame_ms, 0.99f);
  float c50 = percentile(s.cpu_ms, 0.5f), c99 = percentile(s.cpu_ms, 0.99f);
  int steps = static_cast<int>(s.world_us.size());
  float w50 = percentile(s.world_us, 0.5f), w99 = percentile(s.world_us, 0.99f);
  double avg[12] = {};
  double other = 0;
  if (s.frames > 0) {
    for (int i = 0; i < 12; ++i) avg[i] = static_cast<double>(s.slot_sums[i]) * 1e-6 / s.frames;
    other = s.cpu_ms_sum / s.frames - (avg[0] + avg[2] + avg[3] + avg[4] + avg[5] + avg[7] + avg[9] + avg[10]);
    if (other < 0) other = 0;
  }
  char gpu[256];
  if (s.gpu_frames == 0) {
    std::snprintf(gpu, sizeof gpu, "gpu none");
  } else {
    float g50 = percentile(s.gpu_ms, 0.5f), g99 = percentile(s.gpu_ms, 0.99f);
    double n = s.gpu_frames;
    std::snprintf(gpu, sizeof gpu, "gpu p50 %.2f p99 %.2f ms (scene %.2f composite %.2f 2d %.2f gamma %.2f blit %.2f)",
                  g50, g99, s.gpu_sums[0] / n, s.gpu_sums[1] / n, s.gpu_sums[2] / n, s.gpu_sums[3] / n,
                  s.gpu_sums[4] / n);
  }
  double elapsed = static_cast<double>(now_ns - s.period_start_ns) * 1e-9;
  double rate = s.frames / std::max(elapsed, 1e-9);
  SDL_Log(
      "perf: %d frames in %.1fs (%.0f/s), frame p50 %.2f p99 %.2f ms, cpu p50 %.2f p99 %.2f ms; %d steps, world p50 "
      "%.0f p99 %.0f us; a frame ms: steps %.2f menus %.2f hud %.2f ui %.2f scene %.2f record %.2f present %.2f other "
      "%.2f, blocked fence %.2f acquire %.2f uploads %.2f; %s; made %d pipelines (%.1f ms) %d sets, %d uploads %.1f KB; "
      "%s",
      s.frames, elapsed, rate, f50, f99, c50, c99, steps, w50, w99, avg[0], avg[2], avg[3], avg[4], avg[5], avg[9],
      avg[10], other, avg[6], avg[8], avg[7], gpu, s.pipelines, static_cast<double>(s.pipeline_ns) * 1e-6, s.sets,
      s.uploads, static_cast<double>(s.upload_bytes) / 1024.0, s.swapchain_note.c_str());
  for (auto& v : s.slot_sums) v = 0;
  s.frames = 0;
  for (auto& v : s.gpu_sums) v = 0;
  s.gpu_frames = 0;
  s.pipelines = 0;
  s.pipeline_ns = 0;
  s.sets = 0;
  s.uploads = 0;
  s.upload_bytes = 0;
  s.cpu_ms_sum = 0;
  s.frame_ms.clear();
  s.cpu_ms.clear();
  s.world_us.clear();
  s.gpu_ms.clear();
  s.period_start_ns = now_ns;
}

void run_perf_final_report() {
  PerfStats& s = stats();
  if (s.report_period > 0 && s.frames >= 30) run_perf_report(run_perf_now());
}

PerfCounters run_perf_counters() {
  PerfStats& s = stats();
  PerfCounters c{s.pipelines, s.pipeline_ns, s.sets, s.uploads, s.upload_bytes, s.gpu_frames, s.frames, {}, s.swapchain_note};
  for (int i = 0; i < 12; ++i) c.slots[i] = s.slots[i];
  return c;
}

/*
 * Collects frame timings, counters and GPU pass times in one static record and logs them as a
 * single summary line. During a frame, callers add time to slots; run_perf_frame_end turns the
 * frame into samples, folds the slots into period sums and calls run_perf_report once the period
 * has run out. The report clears samples, sums and counters, so a line covers the time since the
 * one before. Percentiles come from capped sample lists, while averages come from sums over the
 * whole period.
 */
#include "src/app/perf.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/time.h"

namespace {

// Samples past this count are dropped until a report clears the lists. That bounds memory when
// reports are off, and in a long period the percentiles describe its earlier part.
constexpr size_t kMaxSamples = 16384;

struct PerfStats {
  double report_period = 10.0;
  bool first_frame_seen = false;
  uint64_t period_start_ns = 0;
  uint64_t last_frame_ns = 0;
  // Time added since the last frame end, which moves it into slot_sums and zeroes it.
  uint64_t slots[kPerfSlots] = {};
  uint64_t slot_sums[kPerfSlots] = {};
  int32_t frames = 0;
  std::vector<float> frame_ms, cpu_ms;
  double cpu_ms_sum = 0.0;
  std::vector<float> world_us, gpu_ms;
  double gpu_sums[5] = {};
  int32_t gpu_frames = 0;
  int32_t pipelines = 0;
  uint64_t pipeline_ns = 0;
  int32_t sets = 0;
  int32_t uploads = 0;
  uint64_t upload_bytes = 0;
  std::string swapchain_note = "swapchain ?";

  // With the variable unset the period stays at ten seconds. atof gives 0 for text that is not a
  // number, and a period of 0 turns off both the periodic and the final report while samples are
  // still collected.
  PerfStats() {
    if (const char* env = std::getenv("KESTRELGRIND_PERF")) {
      report_period = std::atof(env);
      if (report_period < 0.0) report_period = 0.0;
    }
    for (auto* list : {&frame_ms, &cpu_ms, &world_us, &gpu_ms}) list->reserve(4096);
  }
};

PerfStats& perf() {
  static PerfStats stats;
  return stats;
}

void push(std::vector<float>& list, float v) {
  if (list.size() < kMaxSamples) list.push_back(v);
}

}  // namespace

uint64_t run_perf_now() { return platform_ticks_ns(); }

void run_perf_add_time(uint8_t slot, uint64_t ns) {
  if (slot < kPerfSlots) perf().slots[slot] += ns;
}

void run_perf_log_load(const char* name, uint64_t start_ns) {
  SDL_Log("load: %s in %.1f ms", name, static_cast<double>(run_perf_now() - start_ns) * 1e-6);
}

void run_perf_add_world_step(uint64_t ns) { push(perf().world_us, static_cast<float>(ns) * 0.001f); }

void run_perf_add_gpu_times(float scene, float composite, float ui2d, float gamma, float blit) {
  PerfStats& s = perf();
  const float v[5] = {scene, composite, ui2d, gamma, blit};
  float total = 0.0f;
  for (int i = 0; i < 5; ++i) {
    s.gpu_sums[i] += v[i];
    total += v[i];
  }
  push(s.gpu_ms, total);
  s.gpu_frames += 1;
}

void run_perf_count_pipeline(uint64_t ns) {
  perf().pipelines += 1;
  perf().pipeline_ns += ns;
}

void run_perf_count_set() { perf().sets += 1; }

void run_perf_count_upload(uint64_t bytes) {
  perf().uploads += 1;
  perf().upload_bytes += bytes;
}

void run_perf_note_swapchain(int in_flight, const char* mode, int images, int width, int height, int target_width,
                             int target_height) {
  char text[160];
  std::snprintf(text, sizeof text, "%d in flight, %s, %d images, %dx%d, targets %dx%d", in_flight, mode, images, width,
                height, target_width, target_height);
  // The note survives the reset after a report, so a swapchain described once shows up in the
  // later lines too.
  perf().swapchain_note = text;
  SDL_Log("render: swapchain %s", text);
}

// The index is n times p cut to a whole number: four samples at 0.5 give index 2, the third
// smallest. The clamp to n - 1 keeps p = 1 inside the vector.
float run_perf_percentile(std::vector<float>& samples, float p) {
  if (samples.empty()) return 0.0f;
  const size_t n = samples.size();
  const size_t k = std::min(n - 1, static_cast<size_t>(static_cast<float>(n) * p));
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(k), samples.end());
  return samples[k];
}

void run_perf_frame_end(uint64_t frame_start_ns) {
  PerfStats& s = perf();
  const uint64_t now = run_perf_now();
  if (s.first_frame_seen) {
    // Measured from start to start, so it includes the waits. The first frame has no predecessor
    // and adds no sample here.
    push(s.frame_ms, static_cast<float>(frame_start_ns - s.last_frame_ns) * 1e-6f);
  } else {
    s.first_frame_seen = true;
    s.period_start_ns = now;
    SDL_Log("load: start to the first frame in %.1f ms", static_cast<double>(now) * 1e-6);
  }
  s.last_frame_ns = frame_start_ns;
  const uint64_t waits = s.slots[PERF_FENCE] + s.slots[PERF_ACQUIRE] + s.slots[PERF_CAPTURE_WAIT];
  const uint64_t elapsed = now - frame_start_ns;
  // The operands are unsigned, so waits longer than the frame would wrap to a huge value; that
  // case counts as 0. With 16 ms elapsed and 10 ms of waits, the busy time is 6 ms.
  const uint64_t busy = waits > elapsed ? 0 : elapsed - waits;
  push(s.cpu_ms, static_cast<float>(busy) * 1e-6f);
  s.cpu_ms_sum += static_cast<double>(busy) * 1e-6;
  for (int i = 0; i < kPerfSlots; ++i) {
    s.slot_sums[i] += s.slots[i];
    s.slots[i] = 0;
  }
  s.frames += 1;
  if (s.report_period > 0.0 && static_cast<double>(now - s.period_start_ns) * 1e-9 >= s.report_period) {
    run_perf_report(now);
  }
}

void run_perf_final_report() {
  PerfStats& s = perf();
  // The frame count restarts at each report, so a tail of fewer than 30 frames is not logged.
  if (s.report_period > 0.0 && s.frames >= 30) run_perf_report(run_perf_now());
}

void run_perf_report(uint64_t now_ns) {
  PerfStats& s = perf();
  const float p50 = 0.5f, p99 = 0.99f;
  const float frame50 = run_perf_percentile(s.frame_ms, p50), frame99 = run_perf_percentile(s.frame_ms, p99);
  const float cpu50 = run_perf_percentile(s.cpu_ms, p50), cpu99 = run_perf_percentile(s.cpu_ms, p99);
  const float world50 = run_perf_percentile(s.world_us, p50), world99 = run_perf_percentile(s.world_us, p99);
  const int steps = static_cast<int>(s.world_us.size());
  double avg[kPerfSlots] = {};
  double other = 0.0;
  if (s.frames > 0) {
    for (int i = 0; i < kPerfSlots; ++i) avg[i] = static_cast<double>(s.slot_sums[i]) * 1e-6 / s.frames;
    other = s.cpu_ms_sum / s.frames;
    // Fence, acquire and capture waits (6, 8 and 11) are left out because the busy time already
    // excludes them; taking them off here would subtract them twice.
    for (int i : {0, 2, 3, 4, 5, 7, 9, 10}) other -= avg[i];
    if (other < 0.0) other = 0.0;
  }
  char gpu[200];
  if (s.gpu_frames == 0) {
    std::snprintf(gpu, sizeof gpu, "gpu none");
  } else {
    // The pass averages below divide by gpu_frames, not frames, since GPU times arrive through
    // their own call and need not match the frame count.
    const float g50 = run_perf_percentile(s.gpu_ms, p50), g99 = run_perf_percentile(s.gpu_ms, p99);
    std::snprintf(gpu, sizeof gpu, "gpu p50 %.2f p99 %.2f ms (scene %.2f composite %.2f 2d %.2f gamma %.2f blit %.2f)",
                  g50, g99, s.gpu_sums[0] / s.gpu_frames, s.gpu_sums[1] / s.gpu_frames, s.gpu_sums[2] / s.gpu_frames,
                  s.gpu_sums[3] / s.gpu_frames, s.gpu_sums[4] / s.gpu_frames);
  }
  const double elapsed = static_cast<double>(now_ns - s.period_start_ns) * 1e-9;
  const double rate = s.frames / std::max(elapsed, 1e-9);
  SDL_Log(
      "perf: %d frames in %.1fs (%.0f/s), frame p50 %.2f p99 %.2f ms, cpu p50 %.2f p99 %.2f ms; %d steps, "
      "world p50 %.0f p99 %.0f us; a frame ms: steps %.2f menus %.2f hud %.2f ui %.2f scene %.2f record %.2f "
      "present %.2f other %.2f, blocked fence %.2f acquire %.2f uploads %.2f; %s; made %d pipelines (%.1f ms) "
      "%d sets, %d uploads %.1f KB; %s",
      s.frames, elapsed, rate, frame50, frame99, cpu50, cpu99, steps, world50, world99, avg[0], avg[2], avg[3], avg[4],
      avg[5], avg[9], avg[10], other, avg[6], avg[8], avg[7], gpu, s.pipelines,
      static_cast<double>(s.pipeline_ns) * 1e-6, s.sets, s.uploads, static_cast<double>(s.upload_bytes) / 1024.0,
      s.swapchain_note.c_str());
  for (int i = 0; i < kPerfSlots; ++i) s.slot_sums[i] = 0;
  s.frames = 0;
  for (double& g : s.gpu_sums) g = 0.0;
  s.gpu_frames = 0;
  s.pipelines = 0;
  s.pipeline_ns = 0;
  s.sets = 0;
  s.uploads = 0;
  s.upload_bytes = 0;
  s.cpu_ms_sum = 0.0;
  for (auto* list : {&s.frame_ms, &s.cpu_ms, &s.world_us, &s.gpu_ms}) list->clear();
  s.period_start_ns = now_ns;
}

// The counts run since the last report, whereas the slots hold only the frame in progress and read
// zero right after run_perf_frame_end.
PerfCounters run_perf_counters() {
  const PerfStats& s = perf();
  PerfCounters c{};
  c.pipelines = s.pipelines;
  c.pipeline_ns = s.pipeline_ns;
  c.sets = s.sets;
  c.uploads = s.uploads;
  c.upload_bytes = s.upload_bytes;
  c.gpu_frames = s.gpu_frames;
  c.frames = s.frames;
  for (int i = 0; i < kPerfSlots; ++i) c.slots[i] = s.slots[i];
  c.swapchain_note = s.swapchain_note;
  return c;
}

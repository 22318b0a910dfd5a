// Frame timing statistics and the periodic performance report. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Time slots fed by the run loop, the screens and the renderer.
enum PerfSlot : uint8_t {
  PERF_STEPS = 0,
  PERF_MENUS = 2,
  PERF_HUD = 3,
  PERF_UI = 4,
  PERF_SCENE = 5,
  PERF_FENCE = 6,
  PERF_UPLOADS = 7,
  PERF_ACQUIRE = 8,
  PERF_RECORD = 9,
  PERF_PRESENT = 10,
  PERF_CAPTURE_WAIT = 11,
};
inline constexpr int kPerfSlots = 12;

uint64_t run_perf_now();
void run_perf_add_time(uint8_t slot, uint64_t ns);
void run_perf_log_load(const char* name, uint64_t start_ns);
void run_perf_add_world_step(uint64_t ns);
void run_perf_add_gpu_times(float scene, float composite, float ui2d, float gamma, float blit);
void run_perf_count_pipeline(uint64_t ns);
void run_perf_count_set();
void run_perf_count_upload(uint64_t bytes);
void run_perf_note_swapchain(int in_flight, const char* mode, int images, int width, int height, int target_width,
                             int target_height);
void run_perf_frame_end(uint64_t frame_start_ns);
void run_perf_final_report();
void run_perf_report(uint64_t now_ns);

// Read-only view of the counters, for tests and tools.
struct PerfCounters {
  int pipelines;
  uint64_t pipeline_ns;
  int sets;
  int uploads;
  uint64_t upload_bytes;
  int gpu_frames;
  int frames;
  uint64_t slots[kPerfSlots];
  std::string swapchain_note;
};
PerfCounters run_perf_counters();

// The p-th percentile by partial selection (reorders the samples); 0 when empty.
float run_perf_percentile(std::vector<float>& samples, float p);

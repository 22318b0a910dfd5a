// Frame timing statistics: time slots, GPU times, creation counters and the
// periodic performance report.
#pragma once
#include <cstdint>
#include <string>

uint64_t run_perf_now();
void run_perf_add_time(uint8_t slot, uint64_t ns);
void run_perf_log_load(const char* name, uint64_t start_ns);
void run_perf_add_world_step(uint64_t ns);
void run_perf_add_gpu_times(float scene, float composite, float two_d, float gamma, float blit);
void run_perf_count_pipeline(uint64_t ns);
void run_perf_count_set();
void run_perf_count_upload(uint64_t bytes);
void run_perf_note_swapchain(int frames_in_flight, const char* mode, int images, int width, int height,
                             int target_width, int target_height);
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
  uint64_t slots[12];
  std::string swapchain_note;
};
PerfCounters run_perf_counters();

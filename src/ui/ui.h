// The UI kit's services that lower layers call: the program's own folder and
// a timing scope feeding the frame statistics.
#pragma once
#include <cstdint>
#include <string>

// SDL's base path of the program (empty when SDL has none) followed directly
// by the name.
void ui_base_path(std::string* out, const char* name);

// The frame timing's clock (nanoseconds), its load line ("load: %s in %.1f
// ms" since start_ns) and its world-step samples.
uint64_t ui_perf_now();
void ui_perf_log_load(const char* name, uint64_t start_ns);
void ui_perf_add_world_step(uint64_t ns);

// Adds the time since its start to its perf slot when finished (or when it
// goes out of scope unfinished).
struct PerfScope {
  uint8_t slot;
  uint64_t start;
  bool done = false;
  PerfScope(uint8_t s, uint64_t start_ns) : slot(s), start(start_ns) {}
  ~PerfScope() { finish(); }
  PerfScope(const PerfScope&) = delete;
  PerfScope& operator=(const PerfScope&) = delete;
  void finish();
};

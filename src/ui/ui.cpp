/*
 * Forwards timing to the run_perf functions and builds paths beside the program.
 */
#include "src/ui/ui.h"

#include <SDL.h>

#include "src/app/perf.h"

void ui_base_path(std::string* out, const char* name) {
  out->clear();
  if (char* base = SDL_GetBasePath()) {
    *out = base;
    SDL_free(base);
  }
  *out += name;
}

uint64_t ui_perf_now() { return run_perf_now(); }
void ui_perf_log_load(const char* name, uint64_t start_ns) { run_perf_log_load(name, start_ns); }
void ui_perf_add_world_step(uint64_t ns) { run_perf_add_world_step(ns); }

void PerfScope::finish() {
  // Lets the destructor run after an explicit finish without adding the time twice.
  if (done) return;
  done = true;
  run_perf_add_time(slot, run_perf_now() - start);
}

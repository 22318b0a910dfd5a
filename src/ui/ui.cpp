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

void PerfScope::finish() {
  if (done) return;
  done = true;
  run_perf_add_time(slot, run_perf_now() - start);
}

/*
 * Puts SDL's error dialog behind a process-wide switch, with the switch and the request count held
 * in atomics so that threads can use both without a lock.
 */
#include "platform/message_box.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<int> g_enabled{-1};  // -1: not decided yet, read the environment
std::atomic<int> g_requests{0};
}  // namespace

bool platform_error_box_enabled() {
  int v = g_enabled.load();
  if (v < 0) {
    v = std::getenv("KESTRELGRIND_NO_ERROR_BOX") ? 0 : 1;
    g_enabled.store(v);
  }
  return v == 1;
}

void platform_set_error_box_enabled(bool on) { g_enabled.store(on ? 1 : 0); }

int platform_error_box_requests() { return g_requests.load(); }

bool platform_show_error_box(const char* title, const char* text, SDL_Window* parent) {
  // Counted before the switch is read, so suppressed boxes count too.
  g_requests.fetch_add(1);
  if (!platform_error_box_enabled()) return false;
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, parent) == 0;
}

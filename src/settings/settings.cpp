// Least form of the install settings: follows focus, paces frames.
#include "src/settings/settings.h"

#include <SDL.h>

#include "platform/time.h"

void settings_read_install(InstallSettings&) {}
void settings_apply_install(InstallSettings&, bool) {}

bool settings_handle_window_event(InstallSettings& settings, const SDL_Event& event) {
  if (event.type == SDL_WINDOWEVENT) {
    if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) settings.focused = 1;
    if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) settings.focused = 0;
  }
  return false;
}

void settings_pace_frame(InstallSettings& settings, uint64_t frame_start_ns, bool automated, bool) {
  if (automated) return;
  uint64_t period =
      settings.frame_cap > 0 ? 1000000000ull / static_cast<uint64_t>(settings.frame_cap) : 1000000000ull / 60;
  uint64_t now = platform_ticks_ns();
  if (now - frame_start_ns < period) platform_delay_precise_ns(period - (now - frame_start_ns));
}

void pcconfig_draw_fps(Ui&, PcArt&, InstallSettings& settings) {
  if (!settings.show_fps) return;
  // The counter's letters and backing panel are images of the UI kit's table,
  // which the least UI kit does not have yet: nothing to draw them with.
}

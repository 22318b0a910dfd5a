/*
 * Translates display ids, which start at 1 with 0 for none, to SDL2's indexes from 0, and switches
 * windows in and out of fullscreen. The chosen fullscreen kind is stored on the window itself as
 * SDL window data: setting a mode writes it, and turning fullscreen on reads it to pick the flag.
 * The same lookups are also offered through a replaceable query object, whose default forwards to
 * SDL2.
 */
#include "platform/display.h"

#include <SDL.h>

#include <tuple>

namespace {
// Per-window flag: the fullscreen kind chosen last (absent = desktop).
constexpr const char* kExclusiveKey = "platform.fullscreen.exclusive";
// Only the address counts: SDL window data holds a pointer, and a non-null one marks the window as
// exclusive.
int g_exclusive_marker = 1;
}  // namespace

uint32_t platform_display_for_window(SDL_Window* w) {
  if (!w) return 0;
  int index = SDL_GetWindowDisplayIndex(w);
  // A negative index is SDL's failure and becomes 0; index 0 becomes id 1.
  return index < 0 ? 0u : static_cast<uint32_t>(index) + 1;
}

uint32_t platform_primary_display() { return SDL_GetNumVideoDisplays() > 0 ? 1u : 0u; }

PlatformDisplayMode platform_display_mode_from_sdl2(const SDL_DisplayMode& m, uint32_t display) {
  PlatformDisplayMode out;
  out.display = display;
  out.format = m.format;
  out.w = m.w;
  out.h = m.h;
  out.pixel_density = 1.0f;
  out.refresh_rate = static_cast<float>(m.refresh_rate);
  // SDL2 reports whole hertz only, so 59.94 Hz arrives as 60/1.
  out.refresh_rate_numerator = m.refresh_rate;
  // SDL2 gives 0 for an unspecified rate, which becomes 0/0 here, while 60 becomes 60/1.
  out.refresh_rate_denominator = m.refresh_rate != 0 ? 1 : 0;
  out.sdl2 = m;
  return out;
}

std::vector<PlatformDisplayMode> platform_fullscreen_modes(uint32_t display) {
  std::vector<PlatformDisplayMode> modes;
  if (display == 0) {
    SDL_SetError("Invalid display");
    return modes;
  }
  int index = static_cast<int>(display) - 1;
  int count = SDL_GetNumDisplayModes(index);
  // A failed count is negative, so the loop is skipped and the list stays empty; a mode that can't
  // be read is left out.
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(index, i, &m) == 0) modes.push_back(platform_display_mode_from_sdl2(m, display));
  }
  return modes;
}

bool platform_window_fullscreen_exclusive(SDL_Window* w) { return w && SDL_GetWindowData(w, kExclusiveKey) != nullptr; }

bool platform_set_window_fullscreen_mode(SDL_Window* w, const PlatformDisplayMode* mode) {
  if (!w) {
    SDL_SetError("Invalid window");
    return false;
  }
  if (mode) {
    // The mode goes first, so when SDL refuses it the remembered kind stays as it was.
    if (SDL_SetWindowDisplayMode(w, &mode->sdl2) != 0) return false;
    SDL_SetWindowData(w, kExclusiveKey, &g_exclusive_marker);
  } else {
    SDL_SetWindowData(w, kExclusiveKey, nullptr);
  }
  // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this test catches
  // both kinds. A windowed window only remembers the choice.
  if (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) return platform_set_window_fullscreen(w, true);
  return true;
}

bool platform_set_window_fullscreen(SDL_Window* w, bool on) {
  if (!w) {
    SDL_SetError("Invalid window");
    return false;
  }
  Uint32 flags = 0;
  if (on) flags = platform_window_fullscreen_exclusive(w) ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
  return SDL_SetWindowFullscreen(w, flags) == 0;
}

bool platform_window_fullscreen_mode(SDL_Window* w, PlatformDisplayMode* out) {
  // Covers a null window too, which is never exclusive.
  if (!platform_window_fullscreen_exclusive(w)) return false;
  SDL_DisplayMode m;
  if (SDL_GetWindowDisplayMode(w, &m) != 0) return false;
  *out = platform_display_mode_from_sdl2(m, platform_display_for_window(w));
  return true;
}

bool platform_sync_window(SDL_Window* w) {
  if (!w) return false;
  auto shape = [w] {
    int width = 0, height = 0;
    SDL_GetWindowSize(w, &width, &height);
    return std::make_tuple(width, height, SDL_GetWindowFlags(w));
  };
  auto last = shape();
  int steady = 0;
  // A window that holds still leaves after two steps, about 20 ms; one that keeps changing leaves
  // after 25. Time is counted in requested delays, not measured, and running out of it still
  // returns true.
  for (int waited = 0; waited < 250 && steady < 2; waited += 10) {
    SDL_PumpEvents();
    SDL_Delay(10);
    auto now = shape();
    steady = now == last ? steady + 1 : 0;
    last = now;
  }
  return true;
}

namespace {

// Id 0 is refused before the subtraction, since it would otherwise reach SDL as index -1.
class Sdl2DisplayQueries final : public IDisplayQueries {
 public:
  std::vector<uint32_t> displays() override {
    std::vector<uint32_t> ids;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) ids.push_back(static_cast<uint32_t>(i) + 1);
    return ids;
  }
  std::string display_name(uint32_t display) override {
    const char* name = display ? SDL_GetDisplayName(static_cast<int>(display) - 1) : nullptr;
    // SDL may return null for the name, and a std::string can't be built from null.
    return name ? name : "";
  }
  bool display_bounds(uint32_t display, SDL_Rect* out) override {
    return display && SDL_GetDisplayBounds(static_cast<int>(display) - 1, out) == 0;
  }
  bool display_usable_bounds(uint32_t display, SDL_Rect* out) override {
    return display && SDL_GetDisplayUsableBounds(static_cast<int>(display) - 1, out) == 0;
  }
  std::vector<PlatformDisplayMode> fullscreen_modes(uint32_t display) override {
    return platform_fullscreen_modes(display);
  }
  bool desktop_mode(uint32_t display, PlatformDisplayMode* out) override {
    SDL_DisplayMode m;
    if (!display || SDL_GetDesktopDisplayMode(static_cast<int>(display) - 1, &m) != 0) return false;
    *out = platform_display_mode_from_sdl2(m, display);
    return true;
  }
  bool current_mode(uint32_t display, PlatformDisplayMode* out) override {
    SDL_DisplayMode m;
    if (!display || SDL_GetCurrentDisplayMode(static_cast<int>(display) - 1, &m) != 0) return false;
    *out = platform_display_mode_from_sdl2(m, display);
    return true;
  }
  uint32_t display_for_window(SDL_Window* w) override { return platform_display_for_window(w); }
  uint32_t primary_display() override { return platform_primary_display(); }
};

Sdl2DisplayQueries g_sdl2_queries;
IDisplayQueries* g_queries = &g_sdl2_queries;

}  // namespace

IDisplayQueries& platform_display_queries() { return *g_queries; }
// Mapping null to the default keeps g_queries non-null, which the dereference in
// platform_display_queries relies on.
void platform_set_display_queries(IDisplayQueries* queries) { g_queries = queries ? queries : &g_sdl2_queries; }

// Display ids and modes in the shape the framework expects, over SDL2's
// index-based display calls. A display id is the SDL2 index + 1 (0: none).
#pragma once

#include <SDL_video.h>

#include <cstdint>
#include <string>
#include <vector>

struct PlatformDisplayMode {
  uint32_t display = 0;
  uint32_t format = 0;
  int w = 0;
  int h = 0;
  float pixel_density = 1.0f;
  float refresh_rate = 0.0f;
  int refresh_rate_numerator = 0;
  int refresh_rate_denominator = 0;
  SDL_DisplayMode sdl2{};  // kept for setting the mode later
};

uint32_t platform_display_for_window(SDL_Window* w);
uint32_t platform_primary_display();
PlatformDisplayMode platform_display_mode_from_sdl2(const SDL_DisplayMode& m, uint32_t display);
// Every exclusive mode of the display in SDL's order (largest first); empty on failure.
std::vector<PlatformDisplayMode> platform_fullscreen_modes(uint32_t display);
// Null remembers desktop fullscreen; a mode is set and exclusive is remembered.
// A window already fullscreen re-enters fullscreen in the kind remembered.
bool platform_set_window_fullscreen_mode(SDL_Window* w, const PlatformDisplayMode* mode);
// Desktop or exclusive, as remembered for the window; off for windowed.
bool platform_set_window_fullscreen(SDL_Window* w, bool on);
// True when the window's remembered fullscreen kind is exclusive.
bool platform_window_fullscreen_exclusive(SDL_Window* w);

// The window's exclusive mode as SDL2 will set it; false when the window
// fullscreens over the desktop (or there is no window).
bool platform_window_fullscreen_mode(SDL_Window* w, PlatformDisplayMode* out);
// Pumps events in 10 ms steps until the window's size and flags have held for
// two steps, or 250 ms have passed: SDL2 cannot wait for the window manager.
bool platform_sync_window(SDL_Window* w);

// The display queries of the install settings behind one seam: SDL2's in the
// program; tests stand in several displays, fractional rates and densities.
// Ids are the platform's (0: none). Every call fails softly: an empty list,
// an empty name or false.
class IDisplayQueries {
 public:
  virtual ~IDisplayQueries() = default;
  virtual std::vector<uint32_t> displays() = 0;  // connected, in SDL's order
  virtual std::string display_name(uint32_t display) = 0;
  virtual bool display_bounds(uint32_t display, SDL_Rect* out) = 0;
  virtual bool display_usable_bounds(uint32_t display, SDL_Rect* out) = 0;
  virtual std::vector<PlatformDisplayMode> fullscreen_modes(uint32_t display) = 0;  // SDL's order
  virtual bool desktop_mode(uint32_t display, PlatformDisplayMode* out) = 0;
  virtual bool current_mode(uint32_t display, PlatformDisplayMode* out) = 0;
  virtual uint32_t display_for_window(SDL_Window* w) = 0;
  virtual uint32_t primary_display() = 0;
};
// The queries in use: SDL2's unless platform_set_display_queries gave others.
IDisplayQueries& platform_display_queries();
// Null puts SDL2's back. Main thread only; the caller keeps `queries` alive.
void platform_set_display_queries(IDisplayQueries* queries);

// Display ids and modes in the shape the framework expects, over SDL2's
// index-based display calls. A display id is the SDL2 index + 1 (0: none).
#pragma once

#include <SDL_video.h>

#include <cstdint>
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

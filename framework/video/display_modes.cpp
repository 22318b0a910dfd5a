/*
 * Turns the platform's fullscreen modes into stored value texts and readable labels, and sets a
 * window to the mode a stored text names. Listing and applying both get a mode's refresh rate
 * through the same fraction helper, so a listed value matches its mode again by plain integer
 * comparison. The labels are only for display and are not parsed back. A text that cannot be
 * parsed, matched or set ends in the desktop mode.
 */
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "framework/video/video.h"
#include "platform/display.h"

namespace lumek {
namespace {

bool video_window_ready(SDL_Window* window) { return window && SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// Falls back to the primary display when the window has none; the result can still be 0, which
// callers treat as no display.
uint32_t window_display(SDL_Window* window) {
  uint32_t display = platform_display_for_window(window);
  return display != 0 ? display : platform_primary_display();
}

// Prefers the exact fraction. Without one, the float rate is taken in thousandths: 59.94 gives
// 59940/1000. An unknown rate becomes 0/1, so den is positive in every case.
void mode_rate(const PlatformDisplayMode& mode, int& num, int& den) {
  num = mode.refresh_rate_numerator;
  den = mode.refresh_rate_denominator;
  if (num <= 0 || den <= 0) {
    num = static_cast<int>(lroundf(mode.refresh_rate * 1000.0f));
    den = 1000;
  }
  if (num <= 0) {
    num = 0;
    den = 1;
  }
}

bool apply_desktop(SDL_Window* window, std::string& applied) {
  if (!platform_set_window_fullscreen_mode(window, nullptr)) {
    std::fprintf(stderr, "Failed to set desktop fullscreen mode: %s\n", SDL_GetError());
    return false;
  }
  // Written only after success, so a failed call leaves the caller's text as it was.
  applied = "desktop";
  return true;
}

// Splits at 'x', '@' and '/' in that order: "1920x1080@60000/1001" gives 1920, 1080, 60000 and
// 1001. A num of 0 must pass, since modes of unknown rate are stored as "@0/1".
bool parse_mode_text(const std::string& text, int& w, int& h, int& num, int& den) {
  size_t x = text.find('x');
  if (x == std::string::npos) return false;
  size_t at = text.find('@', x + 1);
  if (at == std::string::npos) return false;
  size_t slash = text.find('/', at + 1);
  if (slash == std::string::npos) return false;
  w = std::atoi(text.substr(0, x).c_str());
  h = std::atoi(text.substr(x + 1, at - x - 1).c_str());
  num = std::atoi(text.substr(at + 1, slash - at - 1).c_str());
  den = std::atoi(text.substr(slash + 1).c_str());
  return w > 0 && h > 0 && num >= 0 && den > 0;
}

}  // namespace

std::string display_mode_value(const PlatformDisplayMode& mode) {
  int num = 0, den = 0;
  mode_rate(mode, num, den);
  return std::to_string(mode.w) + "x" + std::to_string(mode.h) + "@" + std::to_string(num) + "/" + std::to_string(den);
}

std::string format_display_mode(const PlatformDisplayMode& mode) {
  float rate = mode.refresh_rate;
  if (rate <= 0.0f && mode.refresh_rate_numerator > 0 && mode.refresh_rate_denominator > 0)
    rate = static_cast<float>(mode.refresh_rate_numerator) / static_cast<float>(mode.refresh_rate_denominator);
  char buf[80];
  if (rate > 0.0f) {
    float r = roundf(rate);
    // 59.94 is 0.06 away from 60 and keeps its decimals; 59.995 is within 0.01 and prints as 60.
    if (std::fabs(rate - r) < 0.01f)
      std::snprintf(buf, sizeof buf, "%dx%d @ %.0f Hz", mode.w, mode.h, static_cast<double>(r));
    else
      std::snprintf(buf, sizeof buf, "%dx%d @ %.2f Hz", mode.w, mode.h, static_cast<double>(rate));
  } else {
    std::snprintf(buf, sizeof buf, "%dx%d", mode.w, mode.h);
  }
  return buf;
}

std::string display_desktop_mode_text(SDL_Window* window) {
  if (!video_window_ready(window)) return "";
  uint32_t display = window_display(window);
  if (display == 0) return "";
  SDL_DisplayMode m;
  // Display ids count from 1, with 0 for none, while SDL2 display indices count from 0.
  if (SDL_GetDesktopDisplayMode(static_cast<int>(display) - 1, &m) != 0) return "";
  return format_display_mode(platform_display_mode_from_sdl2(m, display));
}

std::vector<DisplayModeChoice> display_fullscreen_choices(SDL_Window* window) {
  std::string desktop = display_desktop_mode_text(window);
  std::vector<DisplayModeChoice> choices;
  choices.emplace_back("desktop", desktop.empty() ? "Desktop Default" : "Desktop Default (" + desktop + ")");
  if (!video_window_ready(window)) return choices;
  std::set<std::string> seen{"desktop"};
  for (const PlatformDisplayMode& mode : platform_fullscreen_modes(window_display(window))) {
    if (mode.w <= 0 || mode.h <= 0) continue;
    std::string value = display_mode_value(mode);
    // Modes that differ only in something the value text leaves out share one value; the first one
    // listed wins.
    if (seen.insert(value).second) choices.emplace_back(value, format_display_mode(mode));
  }
  return choices;
}

std::string display_mode_setting(const SettingsMap& top_level_settings) {
  std::string text = lumek_settings_get_string(top_level_settings, "lumek.video.fullscreen_display_mode", "");
  return text.empty() ? "desktop" : text;
}

bool apply_fullscreen_mode(SDL_Window* window, const std::string& text, std::string& applied) {
  if (!window) return false;
  if (text.empty() || text == "desktop") return apply_desktop(window, applied);
  int w = 0, h = 0, num = 0, den = 0;
  if (!parse_mode_text(text, w, h, num, den)) {
    std::fprintf(stderr, "Invalid fullscreen display mode '%s'; using desktop default.\n", text.c_str());
    return apply_desktop(window, applied);
  }
  for (const PlatformDisplayMode& mode : platform_fullscreen_modes(window_display(window))) {
    if (mode.w != w || mode.h != h) continue;
    int mn = 0, md = 0;
    mode_rate(mode, mn, md);
    // The fractions are compared as written, not by ratio: 60/1 does not match 60000/1000.
    if (mn != num || md != den) continue;
    if (platform_set_window_fullscreen_mode(window, &mode)) {
      applied = text;
      return true;
    }
    // A matching mode that the platform refuses ends the search and takes the same desktop
    // fallback as no match.
    break;
  }
  std::fprintf(stderr, "Fullscreen display mode '%s' is unavailable; using desktop default.\n", text.c_str());
  return apply_desktop(window, applied);
}

}  // namespace lumek

/*
 * Turns the stored window settings into a real window mode and steps those settings through the
 * sizes and rates a display offers. apply_display_mode picks the display, branches into exclusive
 * fullscreen, desktop fullscreen or windowed, and ends by logging what the window became. The step
 * functions change the stored fields alone, so a new value shows on screen once apply_display_mode
 * runs again. Stepping and applying share settings_choose_display and
 * settings_choose_exclusive_mode, which keeps the value stepped from in line with the mode that
 * would be applied. Sizes of modes are compared in pixels, sizes of windows in window units.
 */
#include "src/settings/display_modes.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Window sizes offered in windowed mode, 4:3 first, then the wide ones.
constexpr SettingsResolution kWindowPresets[] = {
    {640, 480},   {800, 600},   {960, 720},   {1024, 768},  {1280, 960},  {1440, 1080}, {1600, 1200},
    {1920, 1440}, {1280, 720},  {1366, 768},  {1600, 900},  {1920, 1080}, {2560, 1440}, {3840, 2160},
    {1280, 800},  {1680, 1050}, {1920, 1200}, {2560, 1080}, {3440, 1440},
};
constexpr int32_t kLargestBounds = 16384;  // the window size bounds when no display says otherwise
// 59.94 and 60 differ by 0.06, so they stay two rates, while 59.940 and 59.941 count as one.
constexpr float kSameRefresh = 0.01f;      // Hz within which two rates are one

IDisplayQueries& queries() { return platform_display_queries(); }

int32_t pixels(int32_t units, float density) {
  const double d = density > 0.0f ? static_cast<double>(density) : 1.0;
  const double v = std::round(static_cast<double>(units) * d);
  // Casting a double outside the int32 range is undefined, so the clamp comes first. 1707 units at
  // density 1.5 give 2560.5, which rounds to 2561.
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

SettingsResolution mode_resolution(const PlatformDisplayMode& m) {
  return {settings_mode_pixel_width(m), settings_mode_pixel_height(m), settings_mode_refresh(m)};
}

// True for exclusive and desktop fullscreen alike, as SDL's desktop flag includes this bit.
bool is_fullscreen(SDL_Window* w) { return (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0; }

// The top-left corner that centres a w x h window on the display; SDL's
// centred position when the display's bounds are unknown.
void centre_on(SDL_Window* window, uint32_t display, int w, int h) {
  SDL_Rect b;
  if (queries().display_bounds(display, &b)) {
    // On a display at x 1920 that is 2560 wide, a 1280 wide window lands at 1920 + 640 = 2560. A
    // window larger than the display gets a negative offset and overhangs both sides equally.
    SDL_SetWindowPosition(window, b.x + (b.w - w) / 2, b.y + (b.h - h) / 2);
  } else {
    // Display ids count from 1 with 0 for none, while SDL's macro takes an index from 0. Id 0
    // falls back to the first display.
    const int index = display ? static_cast<int>(display) - 1 : 0;
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(index), SDL_WINDOWPOS_CENTERED_DISPLAY(index));
  }
}

// A stored side below 1 means no size was chosen, so the start size stands in.
int32_t stored_or_start(int32_t stored, int32_t start) { return stored < 1 ? start : stored; }

// Fullscreen and the maximized state are left before the size is set, because a size given while
// either holds wouldn't become the plain window's size at once. The result tells whether leaving
// fullscreen worked; sizing and placing don't affect it.
bool apply_windowed(InstallSettings& s, uint32_t display) {
  SDL_Window* w = s.window;
  bool ok = true;
  if (is_fullscreen(w)) {
    ok = platform_set_window_fullscreen(w, false);
    platform_sync_window(w);
  }
  // The flags are read again here, since a window can come out of fullscreen maximized.
  if (SDL_GetWindowFlags(w) & SDL_WINDOW_MAXIMIZED) {
    SDL_RestoreWindow(w);
    platform_sync_window(w);
  }
  int width = stored_or_start(s.window_width, s.start_width);
  int height = stored_or_start(s.window_height, s.start_height);
  SDL_Rect usable;
  if (queries().display_usable_bounds(display, &usable) && usable.w > 0 && usable.h > 0) {
    // Each side is capped on its own, so the shape may change: 2560x1440 in a usable area of
    // 1920x1040 opens as 1920x1040. The stored size isn't touched and applies in full again on a
    // larger display.
    width = std::min(width, usable.w);
    height = std::min(height, usable.h);
  }
  SDL_SetWindowSize(w, width, height);
  centre_on(w, display, width, height);
  return ok;
}

void log_window(const InstallSettings& s) {
  SDL_Window* w = s.window;
  platform_sync_window(w);
  // The word comes from the setting, but the sizes and the " fullscreen" mark come from the window
  // itself. A line that says windowed and fullscreen together therefore means the switch failed.
  const char* word = s.window_mode == kSettingsWindowed     ? "windowed"
                     : s.window_mode == kSettingsBorderless ? "borderless"
                                                            : "fullscreen";
  std::string name = queries().display_name(queries().display_for_window(w));
  if (name.empty()) name = "?";
  int ww = 0, wh = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(w, &ww, &wh);
  SDL_GetWindowSizeInPixels(w, &pw, &ph);
  // Stays when the window reports no exclusive mode.
  std::string mode = "desktop";
  PlatformDisplayMode m;
  if (platform_window_fullscreen_mode(w, &m)) {
    char buf[96];
    SDL_snprintf(buf, sizeof buf, "%dx%d@%f", settings_mode_pixel_width(m), settings_mode_pixel_height(m),
                 static_cast<double>(settings_mode_refresh(m)));
    mode = buf;
  }
  SDL_Log("settings: window %s on \"%s\" %dx%d (%dx%d pixels)%s, mode %s", word, name.c_str(), ww, wh, pw, ph,
          is_fullscreen(w) ? " fullscreen" : "", mode.c_str());
}

// Keeps the first of each run of neighbouring entries of one size: the
// highest refresh of that size, as the list is sorted.
std::vector<SettingsResolution> one_per_size(std::vector<SettingsResolution> list) {
  // Without this a resolution step could land on another refresh rate of the same size and seem to
  // do nothing.
  auto same = [](const SettingsResolution& a, const SettingsResolution& b) {
    return a.width == b.width && a.height == b.height;
  };
  list.erase(std::unique(list.begin(), list.end(), same), list.end());
  return list;
}

// Needs a count of at least 1, as a count of 0 would put the upper limit below the lower one;
// callers return early on an empty list. The index is 64-bit so that adding a step can't overflow.
int32_t clamp_index(int64_t index, size_t count) {
  return static_cast<int32_t>(std::clamp<int64_t>(index, 0, static_cast<int64_t>(count) - 1));
}

}  // namespace

int32_t settings_mode_pixel_width(const PlatformDisplayMode& m) { return pixels(m.w, m.pixel_density); }
int32_t settings_mode_pixel_height(const PlatformDisplayMode& m) { return pixels(m.h, m.pixel_density); }

float settings_mode_refresh(const PlatformDisplayMode& m) {
  // The fraction is more exact than the float field: 60000 / 1001 gives 59.94006. Testing the
  // denominator also rules out a division by zero.
  if (m.refresh_rate_numerator > 0 && m.refresh_rate_denominator > 0)
    return static_cast<float>(static_cast<double>(m.refresh_rate_numerator) / m.refresh_rate_denominator);
  return m.refresh_rate;
}

uint32_t settings_choose_display(InstallSettings& s) {
  if (!s.display_name.empty()) {
    uint32_t taken = 0;
    for (uint32_t d : queries().displays()) {
      if (queries().display_name(d) != s.display_name) continue;
      SDL_Rect b;
      const bool at_corner = queries().display_bounds(d, &b) && b.x == s.display_x && b.y == s.display_y;
      // The first display of that name is taken, and a later one replaces it when its corner
      // matches. With two of one name at 0,0 and 1920,0 and a stored corner of 1920,0 the second
      // wins; if neither corner matches, the first stays.
      if (taken == 0 || at_corner) taken = d;
    }
    if (taken) return taken;
  }
  if (s.window) {
    if (uint32_t d = queries().display_for_window(s.window)) return d;
  }
  return queries().primary_display();
}

void apply_display_mode(InstallSettings& s) {
  SDL_Window* w = s.window;
  if (!w) return;
  const uint32_t display = settings_choose_display(s);
  bool ok = true;
  if (s.window_mode == kSettingsFullscreen) {
    PlatformDisplayMode mode;
    // The mode is given to the window before it enters fullscreen, so that it enters with that
    // mode. Having no mode and being refused the mode both lead to the desktop fallback.
    if (settings_choose_exclusive_mode(s, display, mode) && platform_set_window_fullscreen_mode(w, &mode)) {
      ok = platform_set_window_fullscreen(w, true);
    } else {
      // The error text is either the one settings_choose_exclusive_mode set for an empty list or
      // the one left by the refused mode.
      SDL_Log("settings: no exclusive mode on display %u (%s); fullscreen over the desktop", display, SDL_GetError());
      ok = settings_fullscreen_desktop(s, w, display);
    }
  } else if (s.window_mode == kSettingsBorderless) {
    ok = settings_fullscreen_desktop(s, w, display);
  } else {
    ok = apply_windowed(s, display);
  }
  if (!ok) SDL_Log("settings: the window mode wasn't changed: %s", SDL_GetError());
  log_window(s);
}

bool settings_fullscreen_desktop(InstallSettings&, SDL_Window* window, uint32_t display) {
  // A null mode selects the desktop's own. Without it a mode left by an earlier exclusive
  // fullscreen could be used again.
  platform_set_window_fullscreen_mode(window, nullptr);
  if (queries().display_for_window(window) != display) {
    // Fullscreen opens on the display the window is on, so the window has to be moved first, and
    // it can't be moved while it is fullscreen.
    if (is_fullscreen(window)) {
      platform_set_window_fullscreen(window, false);
      platform_sync_window(window);
    }
    int w = 0, h = 0;
    // Read after leaving fullscreen, so the centring uses the plain window's size.
    SDL_GetWindowSize(window, &w, &h);
    centre_on(window, display, w, h);
    platform_sync_window(window);
  }
  return platform_set_window_fullscreen(window, true);
}

std::vector<PlatformDisplayMode> settings_list_display_modes(uint32_t display) {
  std::vector<PlatformDisplayMode> kept;
  if (display == 0) return kept;
  for (const PlatformDisplayMode& m : queries().fullscreen_modes(display)) {
    const SettingsResolution r = mode_resolution(m);
    if (r.width <= 0 || r.height <= 0) continue;
    const bool repeat = std::any_of(kept.begin(), kept.end(), [&](const PlatformDisplayMode& k) {
      const SettingsResolution t = mode_resolution(k);
      return t.width == r.width && t.height == r.height && std::fabs(t.refresh - r.refresh) <= kSameRefresh;
    });
    // The first of several equal modes is kept, as the platform gave it, so it can be handed back
    // to the platform unchanged.
    if (!repeat) kept.push_back(m);
  }
  // Others rely on this order: one_per_size needs equal sizes side by side with the highest
  // refresh first, and settings_choose_exclusive_mode breaks ties by it.
  std::stable_sort(kept.begin(), kept.end(), settings_mode_before);
  return kept;
}

bool settings_mode_before(const PlatformDisplayMode& a, const PlatformDisplayMode& b) {
  const SettingsResolution ra = mode_resolution(a), rb = mode_resolution(b);
  if (ra.width != rb.width) return ra.width < rb.width;
  if (ra.height != rb.height) return ra.height < rb.height;
  // Compared exactly, without kSameRefresh: a tolerance would make "equal" non-transitive, which
  // std::stable_sort doesn't allow. 1920x1080 at 144 comes before 1920x1080 at 60, and both before
  // 1920x1200.
  return ra.refresh > rb.refresh;
}

bool settings_choose_exclusive_mode(InstallSettings& s, uint32_t display, PlatformDisplayMode& out) {
  const std::vector<PlatformDisplayMode> modes = settings_list_display_modes(display);
  if (modes.empty()) {
    SDL_SetError("display %u has no fullscreen modes", display);
    return false;
  }
  SettingsResolution target{s.fullscreen_width, s.fullscreen_height, s.fullscreen_refresh};
  // No stored size stands for the desktop's mode. If that is unknown too, the target is the last
  // entry: the widest size at its lowest refresh.
  if (s.fullscreen_width < 1) {
    PlatformDisplayMode desktop;
    target = mode_resolution(queries().desktop_mode(display, &desktop) ? desktop : modes.back());
  }
  // In 64 bits: a stored size can be as large as int32 allows.
  int64_t best = 0;
  size_t best_index = 0;
  for (size_t i = 0; i < modes.size(); ++i) {
    const SettingsResolution r = mode_resolution(modes[i]);
    // For a target of 1920x1080 at 60, the same size at 144 scores 84 * 100 = 8400, while
    // 1680x1050 at 60 scores (240 + 30) * 100000 = 27000000. The right size wins over the right
    // rate.
    int64_t score = (std::llabs(static_cast<int64_t>(r.width) - target.width) +
                     std::llabs(static_cast<int64_t>(r.height) - target.height)) *
                    100000;
    if (target.refresh > 0.0f) {
      const double diff = std::fabs(static_cast<double>(r.refresh) - static_cast<double>(target.refresh)) * 100.0;
      // The cap keeps a huge stored refresh within what llround and the 64-bit sum can hold.
      score += std::llround(std::min(diff, 1e15));
    }
    // Strictly less, so the earlier entry wins a tie. When no refresh is stored, the modes of one
    // size tie, and the sort order makes the highest refresh win.
    if (i == 0 || score < best) {
      best = score;
      best_index = i;
    }
  }
  out = modes[best_index];
  return true;
}

bool settings_note_display(InstallSettings& s) {
  if (!s.window) return false;
  const uint32_t d = queries().display_for_window(s.window);
  if (d == 0) return false;
  const std::string name = queries().display_name(d);
  // An empty stored name means that no display is remembered, so a nameless display must not
  // replace a known one.
  if (name.empty()) return false;
  SDL_Rect b{};
  // An unknown corner counts as 0,0, whatever the failed query left in b.
  if (!queries().display_bounds(d, &b)) b = SDL_Rect{};
  if (name == s.display_name && b.x == s.display_x && b.y == s.display_y) return false;
  s.display_name = name;
  s.display_x = b.x;
  s.display_y = b.y;
  return true;
}

std::vector<SettingsResolution> settings_fullscreen_sizes(InstallSettings& s) {
  std::vector<SettingsResolution> sizes;
  if (!s.window) return sizes;
  for (const PlatformDisplayMode& m : settings_list_display_modes(settings_choose_display(s)))
    sizes.push_back(mode_resolution(m));
  return sizes;
}

std::vector<float> settings_refresh_rates(InstallSettings& s, int32_t width, int32_t height) {
  std::vector<float> rates;
  for (const SettingsResolution& r : settings_fullscreen_sizes(s))
    if (r.width == width && r.height == height && r.refresh > 0.0f) rates.push_back(r.refresh);
  // The mode list runs from high to low within a size; ascending order makes a step of +1 raise
  // the rate.
  std::sort(rates.begin(), rates.end());
  return rates;
}

std::vector<SettingsResolution> settings_window_sizes(InstallSettings& s) {
  // Without a window, or when the usable area is unknown, these bounds let the whole preset table
  // through.
  SDL_Rect bounds{0, 0, kLargestBounds, kLargestBounds};
  if (s.window) {
    SDL_Rect usable;
    if (queries().display_usable_bounds(settings_choose_display(s), &usable)) bounds = usable;
  }
  std::vector<SettingsResolution> sizes;
  for (const SettingsResolution& p : kWindowPresets)
    if (p.width <= bounds.w && p.height <= bounds.h) sizes.push_back(p);
  // The start and stored sizes are added even when they exceed the usable area, so that
  // settings_step_resolution can find the current size in the list. A width of 0 means no such
  // size.
  auto add_missing = [&sizes](int32_t w, int32_t h) {
    if (w <= 0) return;
    for (const SettingsResolution& r : sizes)
      if (r.width == w && r.height == h) return;
    sizes.push_back({w, h, 0.0f});
  };
  add_missing(s.start_width, s.start_height);
  add_missing(s.window_width, s.window_height);
  // Mixes the shapes of the preset table by size: 1280x720, 1280x800 and 1280x960 become
  // neighbours.
  std::stable_sort(sizes.begin(), sizes.end(), [](const SettingsResolution& a, const SettingsResolution& b) {
    return a.width != b.width ? a.width < b.width : a.height < b.height;
  });
  return sizes;
}

SettingsResolution settings_current_resolution(InstallSettings& s) {
  if (s.window_mode == kSettingsWindowed)
    return {s.window_width > 0 ? s.window_width : s.start_width, s.window_height > 0 ? s.window_height : s.start_height,
            0.0f};
  const uint32_t display = s.window ? settings_choose_display(s) : queries().primary_display();
  PlatformDisplayMode m;
  // Gives the nearest real mode, not the stored numbers, so the result matches an entry of the
  // display's mode list even when the stored size isn't offered.
  if (s.window_mode == kSettingsFullscreen && settings_choose_exclusive_mode(s, display, m)) return mode_resolution(m);
  if (queries().desktop_mode(display, &m)) return mode_resolution(m);
  return settings_window_points(s);
}

bool settings_step_resolution(InstallSettings& s, int32_t step) {
  if (s.window_mode == kSettingsBorderless) return false;
  const bool fullscreen = s.window_mode == kSettingsFullscreen;
  const std::vector<SettingsResolution> list =
      fullscreen ? one_per_size(settings_fullscreen_sizes(s)) : settings_window_sizes(s);
  if (list.empty()) return false;
  const SettingsResolution current = settings_current_resolution(s);
  // Stays 0 when the current size isn't in the list; the step then goes to the smallest size,
  // whatever its direction.
  int32_t index = 0;
  for (size_t i = list.size(); i-- > 0;) {
    if (list[i].width == current.width && list[i].height == current.height) {
      const int32_t next = clamp_index(static_cast<int64_t>(i) + step, list.size());
      // At either end the clamp gives the same index back, and the stored size is left alone.
      if (next == static_cast<int32_t>(i)) return false;
      index = next;
      break;
    }
  }
  const SettingsResolution& r = list[static_cast<size_t>(index)];
  if (fullscreen) {
    s.fullscreen_width = r.width;
    s.fullscreen_height = r.height;
    // The list keeps the highest refresh of each size, so a change of size also resets the rate to
    // that one.
    s.fullscreen_refresh = r.refresh;
  } else {
    s.window_width = r.width;
    s.window_height = r.height;
  }
  return true;
}

bool settings_step_refresh(InstallSettings& s, int32_t step) {
  if (s.window_mode != kSettingsFullscreen) return false;
  const SettingsResolution current = settings_current_resolution(s);
  const std::vector<float> rates = settings_refresh_rates(s, current.width, current.height);
  if (rates.empty()) return false;
  // The highest rate is the starting point when the current one isn't in the list.
  size_t index = rates.size() - 1;
  for (size_t i = rates.size(); i-- > 0;) {
    if (std::fabs(rates[i] - current.refresh) <= kSameRefresh) {
      index = i;
      break;
    }
  }
  const int32_t next = clamp_index(static_cast<int64_t>(index) + step, rates.size());
  if (next == static_cast<int32_t>(index)) return false;
  // The size is stored along with the rate, because a rate without a size is ignored as "desktop".
  // Stepping the rate thus turns a desktop setting into an explicit mode.
  s.fullscreen_width = current.width;
  s.fullscreen_height = current.height;
  s.fullscreen_refresh = rates[static_cast<size_t>(next)];
  return true;
}

SettingsResolution settings_window_points(InstallSettings& s) {
  SettingsResolution r;
  if (s.window) SDL_GetWindowSize(s.window, &r.width, &r.height);
  return r;
}

// Displays and the window's mode for the install settings: which display the
// window belongs on, putting the three window modes into effect, the
// exclusive mode nearest the stored one, the size and refresh lists the
// PC CONFIG pages step through, and remembering the display the player moved
// the window to.
//
// Display queries go through platform_display_queries(), window calls through
// SDL and platform/. Every application of a mode ends with one log line that
// says what the window became. Main thread only; the lists are built fresh
// on every call.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/display.h"
#include "src/settings/install_settings.h"

// A window size (refresh 0) or a fullscreen resolution with its refresh.
struct SettingsResolution {
  int32_t width = 0;
  int32_t height = 0;
  float refresh = 0.0f;
};

// A mode's size in pixels: each side times its density (1 when not above 0),
// rounded to nearest.
int32_t settings_mode_pixel_width(const PlatformDisplayMode& mode);
int32_t settings_mode_pixel_height(const PlatformDisplayMode& mode);
// numerator / denominator when both are above 0, else refresh_rate.
float settings_mode_refresh(const PlatformDisplayMode& mode);

// Puts window_mode into effect on the chosen display, then logs the result.
// Nothing without a window.
void apply_display_mode(InstallSettings& settings);
// The stored display (by name, the stored corner telling two of one name
// apart), else the window's, else the primary display.
uint32_t settings_choose_display(InstallSettings& settings);
// Fullscreen over the desktop's mode of `display`, moving the window there
// first when it is elsewhere; the switch's success.
bool settings_fullscreen_desktop(InstallSettings& settings, SDL_Window* window, uint32_t display);
// The mode of the display nearest the stored one (or the desktop's): every
// pixel of size difference weighs as much as 1000 Hz of refresh. False when
// the display has no modes.
bool settings_choose_exclusive_mode(InstallSettings& settings, uint32_t display, PlatformDisplayMode& out);
// Stores the window's display name and corner; true when they changed (the
// caller saves).
bool settings_note_display(InstallSettings& settings);
// The display's modes without duplicates or empty sizes, sorted by
// settings_mode_before. Empty for display 0.
std::vector<PlatformDisplayMode> settings_list_display_modes(uint32_t display);
// Pixel width, then pixel height ascending, then refresh descending.
bool settings_mode_before(const PlatformDisplayMode& a, const PlatformDisplayMode& b);
// One entry per listed mode of the chosen display; empty without a window.
std::vector<SettingsResolution> settings_fullscreen_sizes(InstallSettings& settings);
// The refresh rates above 0 of that size, ascending.
std::vector<float> settings_refresh_rates(InstallSettings& settings, int32_t width, int32_t height);
// The presets that fit the usable area, the start size and the stored size,
// by width then height.
std::vector<SettingsResolution> settings_window_sizes(InstallSettings& settings);
// What the window has now: the window size when windowed, else the
// exclusive or the desktop mode.
SettingsResolution settings_current_resolution(InstallSettings& settings);
// One item step (usually -1 or +1) through the sizes of the mode; true when
// the stored size changed. Borderless has no size of its own.
bool settings_step_resolution(InstallSettings& settings, int32_t step);
// One step through the current size's refresh rates, fullscreen only.
bool settings_step_refresh(InstallSettings& settings, int32_t step);
// The window's size in window units (0 x 0 without a window).
SettingsResolution settings_window_points(InstallSettings& settings);

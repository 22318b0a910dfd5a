// The framework's own window: fullscreen display modes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework/settings/settings.h"

struct SDL_Window;

struct PlatformDisplayMode;

namespace lumek {

using DisplayModeChoice = std::pair<std::string, std::string>;  // (value, label)

// "desktop" first, then each exclusive mode of the window's display once
// (only "desktop" without a window or video).
std::vector<DisplayModeChoice> display_fullscreen_choices(SDL_Window* window);
// Label of the window display's desktop mode; empty without a window or video.
std::string display_desktop_mode_text(SDL_Window* window);
std::string format_display_mode(const PlatformDisplayMode& mode);
// The stored value text of a mode: "WxH@num/den".
std::string display_mode_value(const PlatformDisplayMode& mode);
// The stored fullscreen mode of the top-level settings; "desktop" when unset.
std::string display_mode_setting(const SettingsMap& top_level_settings);
// Sets the window's fullscreen mode from a value text, falling back to desktop;
// applied receives what was set. False only when desktop itself fails.
bool apply_fullscreen_mode(SDL_Window* window, const std::string& text, std::string& applied);

}  // namespace lumek

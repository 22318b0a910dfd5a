// The framework's own window: fullscreen display modes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework/lumek/context.h"

struct PlatformDisplayMode;

namespace lumek {

using DisplayModeChoice = std::pair<std::string, std::string>;  // (value, label)

// "desktop" first, then each exclusive mode of the window's display once.
std::vector<DisplayModeChoice> lumek_list_fullscreen_modes(FrameworkContext& ctx);
// Label of the window display's desktop mode; empty without a window or video.
std::string lumek_desktop_mode_text(FrameworkContext& ctx);
std::string format_display_mode(const PlatformDisplayMode& mode);
// The stored value text of a mode: "WxH@num/den".
std::string display_mode_value(const PlatformDisplayMode& mode);
std::string lumek_fullscreen_mode_setting(FrameworkContext& ctx);
// Sets the window's fullscreen mode from a value text, falling back to desktop;
// applied receives what was set. False only when desktop itself fails.
bool apply_fullscreen_mode(SDL_Window* window, const std::string& text, std::string& applied);

}  // namespace lumek

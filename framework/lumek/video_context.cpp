// The display-mode calls on the context's own window and settings.
#include "framework/lumek/context.h"
#include "framework/video/video.h"

namespace lumek {

namespace {
SDL_Window* context_window(FrameworkContext& ctx) { return ctx.video ? ctx.video->window : nullptr; }
}  // namespace

std::vector<DisplayModeChoice> lumek_list_fullscreen_modes(FrameworkContext& ctx) {
  return display_fullscreen_choices(context_window(ctx));
}

std::string lumek_desktop_mode_text(FrameworkContext& ctx) { return display_desktop_mode_text(context_window(ctx)); }

std::string lumek_fullscreen_mode_setting(FrameworkContext& ctx) {
  return display_mode_setting(ctx.top_level_settings);
}

}  // namespace lumek

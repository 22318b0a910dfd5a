#include "framework/menus/debug.h"

namespace lumek {

DebugBarState& menu_debug_state() {
  static DebugBarState state;
  return state;
}

// Each needs a Dear ImGui context, which never exists here.
void menu_debug_hotkeys(float) {}
void menu_imgui_render() {}

void menu_debug_reset() {
  DebugBarState& s = menu_debug_state();
  s.debug_on = false;
  s.bar_shown = true;
  s.binds_open = s.layouts_open = s.video_open = false;
  s.debug_windows.clear();
}

}  // namespace lumek

// The debug UI host's state, the debug bar and the named hooks. This program
// has no Dear ImGui layer, so the host is never up: the hot keys, the bar and
// the ImGui render do nothing; the bar state, its reset and the named hook
// registry are complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumek {

struct NamedHook;

struct DebugWindow {
  std::string name;       // the bar's checkbox label
  int32_t key = 0;        // Dear ImGui key code, 0: no shortcut
  std::string key_label;  // shown as the shortcut; empty shows "-"
  void (*draw)(bool* open) = nullptr;
  bool open = false;
};

// Process-wide: survives until menu_debug_reset or the end of the process.
struct DebugBarState {
  bool debug_on = false;
  bool bar_shown = true;
  bool binds_open = false;
  bool layouts_open = false;
  bool video_open = false;
  std::vector<DebugWindow> debug_windows;
};

DebugBarState& menu_debug_state();
void menu_debug_hotkeys(float dt);
void menu_imgui_render();
// Hides every debug window but the bar and forgets the registered ones.
void menu_debug_reset();

}  // namespace lumek

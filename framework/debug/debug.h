// The developer overlay on Dear ImGui: the host that owns the ImGui context
// and its SDL back ends, the "DebugHUD" bar with its function-key shortcuts,
// the registry of extra debug windows, and the resolution presets of the
// video window.
//
// The host is down until debug_ui_init succeeds; while it is down every
// query answers false and every per-frame call does nothing, so the menus
// behave as without an overlay. A frame runs: debug_ui_new_frame, then the
// tools update (the layout editor, menu_debug_hotkeys), then in the present
// step the bar and windows and last menu_imgui_render. All state is
// process-wide; main thread only.
//
// Keys are SDL scancodes: this Dear ImGui (1.86) indexes its key state by the
// platform's codes, and its SDL back end stores scancodes there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace lumek {

// ---- the host ----

// True when the context and both back ends are up (also when they already
// were). A failing back end leaves the host down.
bool debug_ui_init(SDL_Window* window, SDL_Renderer* renderer);
void debug_ui_shutdown();
// Starts the ImGui frame; nothing while down.
void debug_ui_new_frame();
// Hands the event to ImGui while up; SDL's game controller events never go.
void debug_ui_forward_event(const SDL_Event& event);
bool debug_ui_active();
// The renderer given at init while up, else null.
SDL_Renderer* debug_ui_renderer();
// Whether widgets may be submitted now: an ImGui context exists and its
// frame has begun and not yet ended.
bool debug_ui_in_frame();
// Below 1 gives 1; otherwise capped at 3 and rounded to a whole number.
void debug_ui_set_scale(float scale);
void debug_ui_add_scale(float delta);
float debug_ui_scale();
// Dear ImGui's capture flags; false while no ImGui context exists.
bool menu_imgui_wants_mouse();
bool menu_imgui_wants_keyboard();
bool menu_imgui_wants_text();
// Ends the ImGui frame and draws it through the renderer given at init.
void menu_imgui_render();

// ---- the debug bar ----

struct DebugWindow {
  std::string name;       // the bar's checkbox label
  int32_t key = 0;        // SDL scancode of its shortcut, 0: none
  std::string key_label;  // shown as the shortcut; empty shows "-"
  void (*draw)(bool* open) = nullptr;
  bool open = false;
};

// Process-wide: survives until menu_debug_reset or the end of the process.
struct DebugBarState {
  bool debug_on = false;  // F10: everything of the overlay
  bool bar_shown = true;  // F9
  bool binds_open = false;
  bool layouts_open = false;
  bool video_open = false;
  std::vector<DebugWindow> debug_windows;
};

DebugBarState& menu_debug_state();
// F10 flips the overlay; while it is on F9 the bar, F2/F3/F4 the built-in
// windows and each registered key its window. Held keys repeat.
void menu_debug_hotkeys(float dt);
// Ignored without a name or a draw callback; the window starts closed.
void menu_register_debug_window(const std::string& name, int32_t key, const std::string& key_label,
                                void (*draw)(bool* open));
// Hides every debug window but the bar and forgets the registered ones.
void menu_debug_reset();

// The three built-in windows, drawn by whoever holds what they show.
struct DebugBuiltinWindows {
  void* user = nullptr;
  void (*binds)(void* user, bool* open) = nullptr;
  void (*layouts)(void* user, bool* open) = nullptr;
  void (*video)(void* user, bool* open) = nullptr;
};
// The bar and every open window, while the overlay is on and a frame runs.
void debug_draw_bar(const DebugBuiltinWindows& windows);

// ---- resolution presets of the video window ----

struct ResolutionPreset {
  const char* label;
  int32_t width, height;
  int32_t form_factor;  // a FormFactor: 0 desktop, 1 tablet, 2 phone
};

struct ResolutionPresetGroup {
  const char* name;
  int32_t first, count;
};

inline constexpr int32_t kResolutionPresetCount = 36;
inline constexpr int32_t kResolutionPresetGroupCount = 7;
extern const ResolutionPreset kResolutionPresets[kResolutionPresetCount];
extern const ResolutionPresetGroup kResolutionPresetGroups[kResolutionPresetGroupCount];

// The first row of that exact size, -1 when none.
int32_t preset_for_size(int32_t width, int32_t height);
// "PC", "Tab" or "Mob"; "PC" outside the table.
const char* preset_tag(int32_t row);
// "[" tag "] " label.
std::string preset_display_label(int32_t row);
// The form factor after a size button: a portrait size makes it phone; a
// landscape or square size while phone makes it tablet below 1501 pixels
// wide, else desktop; sizes with a side of 0 or less change nothing.
int32_t preset_follow_form_factor(int32_t width, int32_t height, int32_t form_factor);

}  // namespace lumek

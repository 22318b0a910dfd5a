/*
 * Runs Dear ImGui for the overlay and draws the debug bar and its windows. One static Host holds
 * the back-end state, the unscaled style and the held key releases; one static DebugBarState holds
 * which windows are open. Forwarded events reach ImGui through process_event, debug_ui_new_frame
 * samples them, the hotkeys and debug_draw_bar then read and change the open flags, and
 * menu_imgui_render closes the frame. Events must be forwarded before the new frame that should
 * see them, and the bar is drawn only between that call and the render.
 */
#include "framework/debug/debug.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace lumek {
namespace {

constexpr float kMinScale = 1.0f, kMaxScale = 3.0f;
constexpr float kBarAlpha = 0.85f;
constexpr float kBarPosition = 12.0f;
// SDL2's game controller events, axis motion to sensor update.
constexpr uint32_t kFirstPadEvent = SDL_CONTROLLERAXISMOTION;  // 0x650
constexpr uint32_t kLastPadEvent = 0x659;                      // SDL_CONTROLLERSENSORUPDATE

// This Dear ImGui samples a key's state once a frame, at NewFrame: a key
// pressed and released within one frame's events would never be seen down.
// Such a release waits for the next frame's events, and the modifiers come
// from each event rather than from SDL's state after the whole batch.
struct KeyTrickle {
  // Indexed by scancode. True from a forwarded press until the next NewFrame has run, which means
  // ImGui has not sampled that press yet.
  bool down_this_frame[SDL_NUM_SCANCODES] = {};
  // Whole events in order of arrival, so that replaying one also sets the modifiers it carried.
  std::vector<SDL_Event> held_releases;
  bool releases_due = false;  // they have been seen down for one frame
};

struct Host {
  bool imgui_up = false;
  KeyTrickle keys;
  SDL_Renderer* renderer = nullptr;
  // Captured at init before any scaling; apply_scale starts from this copy each time.
  ImGuiStyle base_style;
  bool base_style_saved = false;
  float ui_scale = 1.0f;
};

Host& host() {
  static Host h;
  return h;
}

// Always from the unscaled style, so the sizes are never scaled twice.
void apply_scale() {
  Host& h = host();
  // A scale set before init is only stored in ui_scale; init applies it at its end.
  if (!h.imgui_up || !h.base_style_saved) return;
  ImGuiStyle style = h.base_style;
  style.ScaleAllSizes(h.ui_scale);
  ImGui::GetStyle() = style;
  ImGui::GetIO().FontGlobalScale = h.ui_scale;
}

void process_event(const SDL_Event& event) {
  ImGui_ImplSDL2_ProcessEvent(&event);
  if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return;
  ImGuiIO& io = ImGui::GetIO();
  const Uint16 mod = event.key.keysym.mod;
  io.KeyShift = (mod & KMOD_SHIFT) != 0;
  io.KeyCtrl = (mod & KMOD_CTRL) != 0;
  io.KeyAlt = (mod & KMOD_ALT) != 0;
  io.KeySuper = (mod & KMOD_GUI) != 0;
}

// Both callers run this before they pass on anything newer, so a release held from the last frame
// reaches ImGui ahead of a new press of the same key. Until releases_due is set it does nothing,
// because no NewFrame has seen the key down yet.
void release_held_keys(KeyTrickle& k) {
  if (!k.releases_due) return;
  for (const SDL_Event& e : k.held_releases) process_event(e);
  k.held_releases.clear();
  k.releases_due = false;
}

// The range check comes first because the scancode indexes ImGui's key array, and a registered
// window may carry any number. Scancode 0 means no key.
bool key_pressed(int32_t scancode) {
  return scancode > 0 && scancode < SDL_NUM_SCANCODES && ImGui::IsKeyPressed(scancode, true);
}

void shortcut(const char* label) {
  ImGui::SameLine();
  ImGui::TextDisabled("[%s]", label);
}

void draw_bar_window(DebugBarState& s) {
  ImGui::SetNextWindowBgAlpha(kBarAlpha);
  ImGui::SetNextWindowPos(ImVec2(kBarPosition, kBarPosition), ImGuiCond_FirstUseEver);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
  if (ImGui::Begin("DebugHUD", nullptr, flags)) {
    ImGui::TextUnformatted("Debug Overlays");
    ImGui::Separator();
    ImGui::Checkbox("Binds", &s.binds_open);
    shortcut("F2");
    ImGui::Checkbox("UI Layouts", &s.layouts_open);
    shortcut("F3");
    ImGui::Checkbox("Video/Resolution", &s.video_open);
    shortcut("F4");
    for (size_t i = 0; i < s.debug_windows.size(); ++i) {
      DebugWindow& w = s.debug_windows[i];
      ImGui::PushID(static_cast<int>(i));  // two windows may share a name
      ImGui::Checkbox(w.name.c_str(), &w.open);
      shortcut(w.key_label.empty() ? "-" : w.key_label.c_str());
      ImGui::PopID();
    }
    ImGui::Separator();
    if (ImGui::Button("Hide bar (F9)")) s.bar_shown = false;
    ImGui::SameLine();
    ImGui::TextDisabled("F10 toggles all debug");
  }
  // ImGui needs End after each Begin, even when Begin returned false, so this stays outside the
  // if.
  ImGui::End();
}

bool any_window_open(const DebugBarState& s) {
  if (s.binds_open || s.layouts_open || s.video_open) return true;
  return std::any_of(s.debug_windows.begin(), s.debug_windows.end(), [](const DebugWindow& w) { return w.open; });
}

}  // namespace

bool debug_ui_init(SDL_Window* window, SDL_Renderer* renderer) {
  Host& h = host();
  if (h.imgui_up) return true;
  if (!window || !renderer) return false;
  IMGUI_CHECKVERSION();
  // A failed earlier try left its context: take it up again.
  if (!ImGui::GetCurrentContext()) ImGui::CreateContext();
  ImGui::StyleColorsDark();
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
  io.IniFilename = nullptr;  // no imgui.ini beside wherever the program runs
  if (!ImGui_ImplSDL2_InitForSDLRenderer(window)) return false;
  if (!ImGui_ImplSDLRenderer_Init(renderer)) {
    // Undoes the first back end so that a later init can set it up again; the context stays and is
    // reused then.
    ImGui_ImplSDL2_Shutdown();
    return false;
  }
  h.imgui_up = true;
  h.renderer = renderer;
  // Must come before apply_scale, or the saved style would already hold scaled sizes.
  h.base_style = ImGui::GetStyle();
  h.base_style_saved = true;
  apply_scale();
  return true;
}

void debug_ui_shutdown() {
  Host& h = host();
  // Drops held releases too, so that none is replayed into a later context.
  h.keys = KeyTrickle{};
  if (h.imgui_up) {
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
  }
  // Destroyed last, since the back ends keep their data in the context. It is outside the imgui_up
  // check because a failed init leaves a context with the host down.
  if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
  h.imgui_up = false;
  h.renderer = nullptr;
}

void debug_ui_new_frame() {
  Host& h = host();
  if (!h.imgui_up) return;
  if (debug_ui_in_frame()) ImGui::EndFrame();  // the last frame was never rendered
  release_held_keys(h.keys);
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  std::fill(std::begin(h.keys.down_this_frame), std::end(h.keys.down_this_frame), false);
  // Example: F2 goes down and up before frame 1. The release is held, NewFrame samples F2 as down,
  // and the release becomes due here. It is replayed at the next forwarded event or at the start
  // of frame 2, whichever comes first.
  h.keys.releases_due = !h.keys.held_releases.empty();
}

void debug_ui_forward_event(const SDL_Event& event) {
  Host& h = host();
  if (!h.imgui_up) return;
  if (event.type >= kFirstPadEvent && event.type <= kLastPadEvent) return;
  release_held_keys(h.keys);
  const bool key_event = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
  const int sc = key_event ? static_cast<int>(event.key.keysym.scancode) : -1;
  const bool key = key_event && sc >= 0 && sc < SDL_NUM_SCANCODES;
  // Only the release of a key pressed since the last NewFrame waits; a key pressed in an earlier
  // frame has been sampled already and its release passes straight on.
  if (key && event.type == SDL_KEYUP && h.keys.down_this_frame[sc]) {
    h.keys.held_releases.push_back(event);
    return;
  }
  if (key && event.type == SDL_KEYDOWN) h.keys.down_this_frame[sc] = true;
  process_event(event);
}

bool debug_ui_active() { return host().imgui_up; }
SDL_Renderer* debug_ui_renderer() { return host().imgui_up ? host().renderer : nullptr; }
bool debug_ui_in_frame() {
  const ImGuiContext* c = ImGui::GetCurrentContext();
  return c && c->WithinFrameScope;
}

void debug_ui_set_scale(float scale) {
  float s = kMinScale;
  // Examples: 0.4 gives 1, 1.4 gives 1, 1.5 gives 2 and 7 gives 3.
  if (scale >= kMinScale) s = std::round(std::min(scale, kMaxScale));  // NaN stays at 1
  host().ui_scale = std::clamp(s, kMinScale, kMaxScale);
  apply_scale();
}

// The sum is rounded, not the delta: from 2, adding 0.4 stays at 2 and adding 0.5 gives 3.
void debug_ui_add_scale(float delta) { debug_ui_set_scale(host().ui_scale + delta); }
float debug_ui_scale() { return host().ui_scale; }

// Read from whatever context is current: the host's, or a test's own.
bool menu_imgui_wants_mouse() { return ImGui::GetCurrentContext() && ImGui::GetIO().WantCaptureMouse; }
bool menu_imgui_wants_keyboard() { return ImGui::GetCurrentContext() && ImGui::GetIO().WantCaptureKeyboard; }
bool menu_imgui_wants_text() { return ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput; }

void menu_imgui_render() {
  Host& h = host();
  // The frame check keeps a second call in the same frame from drawing again, since Render ends
  // the frame.
  if (!h.imgui_up || !h.renderer || !debug_ui_in_frame()) return;
  ImGui::Render();
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
}

DebugBarState& menu_debug_state() {
  static DebugBarState state;
  return state;
}

void menu_debug_hotkeys(float) {
  if (!ImGui::GetCurrentContext()) return;
  DebugBarState& s = menu_debug_state();
  // Tested before the early return, so that F10 can turn the overlay back on. Turning it off
  // leaves the other flags as they are, and the same windows return with it.
  if (key_pressed(SDL_SCANCODE_F10)) s.debug_on = !s.debug_on;
  if (!s.debug_on) return;
  if (key_pressed(SDL_SCANCODE_F9)) s.bar_shown = !s.bar_shown;
  if (key_pressed(SDL_SCANCODE_F2)) s.binds_open = !s.binds_open;
  if (key_pressed(SDL_SCANCODE_F3)) s.layouts_open = !s.layouts_open;
  if (key_pressed(SDL_SCANCODE_F4)) s.video_open = !s.video_open;
  for (DebugWindow& w : s.debug_windows)
    if (w.key != 0 && key_pressed(w.key)) w.open = !w.open;
}

void menu_register_debug_window(const std::string& name, int32_t key, const std::string& key_label,
                                void (*draw)(bool* open)) {
  if (name.empty() || !draw) return;
  // Names and keys are not checked for duplicates: two windows on one key both toggle. The push
  // may move the vector's storage, so references to its elements do not outlive this call.
  menu_debug_state().debug_windows.push_back(DebugWindow{name, key, key_label, draw, false});
}

void menu_debug_reset() {
  DebugBarState& s = menu_debug_state();
  s.debug_on = false;
  s.bar_shown = true;
  s.binds_open = s.layouts_open = s.video_open = false;
  s.debug_windows.clear();
}

void debug_draw_bar(const DebugBuiltinWindows& windows) {
  DebugBarState& s = menu_debug_state();
  if (!s.debug_on || !debug_ui_in_frame()) return;
  // A hidden bar does not hide the windows; drawing stops early only when none of them is open
  // either.
  if (s.bar_shown)
    draw_bar_window(s);
  else if (!any_window_open(s))
    return;
  // The callbacks run whether or not their window is open, so each must look at the flag it is
  // given. It may clear the flag to close its window.
  if (windows.binds) windows.binds(windows.user, &s.binds_open);
  if (windows.layouts) windows.layouts(windows.user, &s.layouts_open);
  if (windows.video) windows.video(windows.user, &s.video_open);
  // By index and through a copy of the flag: a window may register another.
  for (size_t i = 0; i < s.debug_windows.size(); ++i) {
    bool open = s.debug_windows[i].open;
    s.debug_windows[i].draw(&open);
    // The callback may have called menu_debug_reset and emptied the list, so the index is checked
    // again before the flag is written back.
    if (i < s.debug_windows.size()) s.debug_windows[i].open = open;
  }
}

}  // namespace lumek

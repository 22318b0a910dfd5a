/*
 * Puts the install settings into effect on the renderer, the audio and the window, and closes each
 * frame. Settings changes go out through small apply helpers, which skip a renderer, audio or
 * window that is absent. Window events change the settings record, and a user resize only leaves a
 * time stamp there. The frame pacing later finds that stamp and does the save, so a resize reaches
 * the store only while settings_pace_frame keeps being called.
 */
#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "src/app/perf.h"
#include "src/audio/audio.h"
#include "src/render/render.h"
#include "src/settings/display_modes.h"
#include "src/settings/settings.h"

namespace {

constexpr uint64_t kHalfSecondNs = 500000000ull;  // fps window, and the quiet before a resize is saved
constexpr double kNoCapSeconds = 0.002;           // frames stay 2 ms apart even uncapped
constexpr double kFallbackRefresh = 60.0;         // an unknown or implausible display rate
constexpr double kLowestRefresh = 20.0;

// Volumes are stored as percentages and passed on as fractions, so 80 becomes 0.8. Muting zeroes
// only the master value passed on; the stored setting stays, and regaining focus restores it.
void apply_volumes(InstallSettings& s) {
  if (!s.audio) return;
  const float master = s.mute_unfocused && !s.focused ? 0.0f : static_cast<float>(s.master) / 100.0f;
  s.audio->set_volumes(master, static_cast<float>(s.music) / 100.0f, static_cast<float>(s.effects) / 100.0f);
}

void apply_renderer(InstallSettings& s) {
  if (s.renderer && s.renderer->device) s.renderer->apply_settings(s.video);
}

// Key repeats are refused, since a held F11 would otherwise flip the mode again with every repeat.
// Return counts only with an Alt key down.
bool is_mode_toggle(const SDL_KeyboardEvent& key) {
  if (key.repeat) return false;
  const SDL_Scancode code = key.keysym.scancode;
  return code == SDL_SCANCODE_F11 || (code == SDL_SCANCODE_RETURN && (key.keysym.mod & (KMOD_LALT | KMOD_RALT)));
}

// Any mode other than windowed goes to windowed, so a second toggle from another fullscreen mode
// ends in borderless, not in the mode it began with.
void toggle_window_mode(InstallSettings& s) {
  s.window_mode = s.window_mode == kSettingsWindowed ? kSettingsBorderless : kSettingsWindowed;
  settings_write_install(s);
  apply_renderer(s);
  apply_volumes(s);
  if (s.window) apply_display_mode(s);
}

// A window event of another window (the framework's, a dialog) is not ours.
bool ours(const InstallSettings& s, const SDL_WindowEvent& e) {
  return !s.window || e.windowID == SDL_GetWindowID(s.window);
}

// Only a size the user gave a plain window is kept; fullscreen and maximized sizes are skipped. A
// stored size below 1 stands for the start size. Each new size renews the stamp: changes at 0, 200
// and 400 ms are saved by the first frame at or after 900 ms.
void note_user_resize(InstallSettings& s, int32_t w, int32_t h) {
  if (!s.window || s.window_mode != kSettingsWindowed) return;
  if (SDL_GetWindowFlags(s.window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) return;
  const int32_t cw = s.window_width < 1 ? s.start_width : s.window_width;
  const int32_t ch = s.window_height < 1 ? s.start_height : s.window_height;
  if (w <= 0 || h <= 0 || (w == cw && h == ch)) return;
  s.window_width = w;
  s.window_height = h;
  s.resize_stamp = s.clock_ns();
}

void window_event(InstallSettings& s, const SDL_WindowEvent& e) {
  if (!ours(s, e)) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      settings_set_focused(s, true);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      settings_set_focused(s, false);
      break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      if (settings_note_display(s)) settings_write_install(s);
      break;
    case SDL_WINDOWEVENT_RESIZED:
      note_user_resize(s, e.data1, e.data2);
      break;
    default:
      break;
  }
}

// A zero start means no window is open yet: the first frame opens it and is not counted. Dividing
// by the time really passed keeps late frames honest: 30 frames in 500 ms give 60, 30 in 600 ms
// give 50.
void count_frame(InstallSettings& s, uint64_t now) {
  s.fps_frames += 1;
  if (s.fps_window_start == 0) {
    s.fps_window_start = now;
    s.fps_frames = 0;
  } else if (now - s.fps_window_start >= kHalfSecondNs) {
    s.fps = static_cast<int32_t>(
        std::lround(static_cast<double>(s.fps_frames) * 1e9 / static_cast<double>(now - s.fps_window_start)));
    s.fps_window_start = now;
    s.fps_frames = 0;
  }
}

}  // namespace

void settings_apply_install(InstallSettings& s, bool with_window) {
  apply_renderer(s);
  apply_volumes(s);
  if (with_window && s.window) apply_display_mode(s);
}

bool settings_handle_window_event(InstallSettings& s, const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      if (!is_mode_toggle(event.key)) return false;
      toggle_window_mode(s);
      return true;
    case SDL_WINDOWEVENT:
      window_event(s, event.window);
      return false;
    case SDL_DISPLAYEVENT:
      // A windowed window is left where it is; only the other modes are placed again.
      if (event.display.event == SDL_DISPLAYEVENT_DISCONNECTED && s.window_mode != kSettingsWindowed)
        apply_display_mode(s);
      return false;
    default:
      return false;
  }
}

void settings_set_focused(InstallSettings& s, bool focused) {
  s.focused = focused;
  apply_volumes(s);
}

double settings_display_refresh(InstallSettings& s) {
  IDisplayQueries& q = platform_display_queries();
  const uint32_t display = s.window ? q.display_for_window(s.window) : q.primary_display();
  PlatformDisplayMode mode;
  // Display 0 means none was found, and the test comes first so that no mode is asked for it.
  if (display == 0 || !q.current_mode(display, &mode)) return kFallbackRefresh;
  const double rate = settings_mode_refresh(mode);
  return rate < kLowestRefresh ? kFallbackRefresh : rate;
}

double settings_frame_seconds(InstallSettings& s, bool cap_to_display) {
  double seconds = s.frame_cap > 0 ? 1.0 / s.frame_cap : kNoCapSeconds;
  // The longer duration wins: a cap of 120 on a 60 Hz display waits 1/60 s, while a cap of 30
  // stays at 1/30 s.
  if (cap_to_display && !s.video.vsync) seconds = std::max(seconds, 1.0 / settings_display_refresh(s));
  return seconds;
}

void settings_pace_frame(InstallSettings& s, uint64_t frame_start, bool no_wait, bool cap_to_display) {
  run_perf_frame_end(frame_start);
  const uint64_t now = s.clock_ns();
  count_frame(s, now);
  // Zero means no resize is waiting. Clearing the stamp makes this one save per settled resize.
  if (s.resize_stamp != 0 && now - s.resize_stamp >= kHalfSecondNs) {
    s.resize_stamp = 0;
    settings_write_install(s);
  }
  if (no_wait) return;
  // The target counts from the frame's beginning, so work already done shortens the wait: 5 ms of
  // work in a 16.7 ms frame leaves about 11.7 ms.
  const uint64_t target = frame_start + static_cast<uint64_t>(settings_frame_seconds(s, cap_to_display) * 1e9);
  // The clock is read again because the save above may have taken time. The comparison also keeps
  // the unsigned subtraction from wrapping when the frame is already late.
  const uint64_t later = s.clock_ns();
  if (later < target) s.delay_ns(target - later);
}

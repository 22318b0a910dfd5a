// The install settings at work: applying them to the renderer, the audio and
// the window, the hook the run loops offer every SDL event first, and the
// end-of-frame pacing (frame counter, the delayed save of a resized window,
// the wait that holds the frame cap). The record and its store are in
// install_settings.h, displays and window modes in display_modes.h.
// Main thread only: every SDL window call is made there.
#pragma once
#include <cstdint>

#include "src/settings/install_settings.h"

union SDL_Event;
struct Ui;

// Renderer (when it has a device), volumes, and with_window the window mode.
void settings_apply_install(InstallSettings& settings, bool with_window);
// True only when the event was used up (the F11 / Alt+Enter toggle between
// windowed and borderless). Focus follows the window and mutes the master
// volume with mute_unfocused; a display change is remembered, a removed
// display places a fullscreen window again, and a user resize is saved once
// the resizing has stopped for half a second.
bool settings_handle_window_event(InstallSettings& settings, const SDL_Event& event);
// Once a frame after drawing, with the ns the frame began: closes the frame's
// timing, counts frames (fps every half second), saves a settled resize and,
// unless no_wait, waits out the frame duration.
void settings_pace_frame(InstallSettings& settings, uint64_t frame_start, bool no_wait, bool cap_to_display);
// focused, then the volumes again.
void settings_set_focused(InstallSettings& settings, bool focused);
// The frame duration the pacing waits for: 1 / frame_cap, or 2 ms with no
// cap; with cap_to_display and v-sync off at least one display refresh.
double settings_frame_seconds(InstallSettings& settings, bool cap_to_display);
// The refresh of the window's display (the primary one without a window);
// 60 when unknown or below 20 Hz.
double settings_display_refresh(InstallSettings& settings);

// The install-wide settings: window and display, frame cap, picture options,
// volumes, focus behaviour and the first player's input and story options.
//
// They live in the framework's settings store under `kestrelgrind.` keys: the
// install-wide ones in the top-level map (top_level_game_settings.lisp), the
// first player's in that player's game settings profile (game_settings.lisp),
// and three values in the first player's input settings profile
// (input_settings_profiles.lisp). main owns the one record of a run; reading
// happens once, writing after every change that should last, and both hand
// the effective values to the problem reports.
//
// Bad stored values never reach the record: every number is read without
// overflow (NaN gives the key's default, others saturate at the int32 limits)
// and clamped to its range, so every ranged field lies in its range after
// settings_read_install. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/settings/settings.h"
#include "platform/time.h"
#include "src/render/render.h"  // VideoSettings, the renderer's block of picture options

struct SDL_Window;
struct Audio;
struct PadCalibrationMap;
namespace lumek {
class Framework;
}

// The three window modes; any other stored value is taken as windowed.
enum SettingsWindowMode : int32_t {
  kSettingsWindowed = 0,    // a plain window
  kSettingsBorderless = 1,  // fullscreen over the desktop
  kSettingsFullscreen = 2,  // exclusive display mode
};

// fight_music: which order the fight tracks play in.
enum SettingsFightMusic : int32_t {
  kFightMusicDefault = -1,
  kFightMusicPlaylist = 0,
  kFightMusicShuffle = 1,
  kFightMusicRepeat = 2,
};

struct InstallSettings {
  // Links, set by main and never owned. A null framework means no store:
  // nothing is read or written and the defaults stay; a null window, renderer
  // or audio leaves that part out.
  lumek::Framework* framework = nullptr;
  SDL_Window* window = nullptr;
  Renderer* renderer = nullptr;
  Audio* audio = nullptr;
  PadCalibrationMap* calibration = nullptr;

  // Persisted values, with their defaults.
  int32_t window_mode = kSettingsWindowed;              // a SettingsWindowMode
  int32_t window_width = 0, window_height = 0;          // window units; 0 x 0: the start size
  int32_t fullscreen_width = 0, fullscreen_height = 0;  // pixels; 0: follow the desktop
  float fullscreen_refresh = 0.0f;                      // Hz; 0: any
  std::string display_name;                             // last display; empty: none remembered
  int32_t display_x = 0, display_y = 0;                 // its top-left corner on the desktop
  int32_t frame_cap = 0;                                // 0..1000 frames a second; 0: no cap
  bool show_fps = false;                                // draw the frame counter
  bool safe_area = false;                               // 3D inside the TV-safe 576 x 448
  VideoSettings video;                                  // handed whole to the renderer
  int32_t master = 100, music = 100, effects = 100;     // 0..100 percent
  bool mute_unfocused = true;                           // master 0 while the window has no focus
  int32_t fight_music = kFightMusicDefault;             // a SettingsFightMusic
  bool focus_pause = true;                              // a running fight pauses without focus
  int32_t mouse_sensitivity = 100;                      // 10..500 percent
  bool invert_y = false;
  bool air_turn_mouse = true;                         // in the air the mouse alone turns
  bool double_tap_step = true;                        // a double flick of the stick steps
  int32_t vibration_strength = 100;                   // 0..100 percent
  int32_t left_dead_zone = 50, right_dead_zone = 50;  // 5..50
  int32_t outer_dead_zone = 0;                        // 0..30
  bool conversations_skip = false;
  bool battle_chatter_skip = false;

  // Run-time state, never persisted.
  int32_t start_width = 0, start_height = 0;  // the created size; stands in for a 0 x 0 window size
  bool focused = true;                        // the window has input focus
  uint64_t resize_stamp = 0;                  // ns of the last user resize not yet saved; 0: none
  int32_t fps = 0;                            // frames a second last measured
  int32_t fps_frames = 0;                     // frames of the current measuring window
  uint64_t fps_window_start = 0;              // ns the measuring window began; 0: not started
  // The clock the pacing reads and waits on, so tests can drive it.
  uint64_t (*clock_ns)() = platform_ticks_ns;
  void (*delay_ns)(uint64_t ns) = platform_delay_precise_ns;
};

// Fills every value from the store (none: the defaults stay), then publishes
// them to the reports. Called once by main.
void settings_read_install(InstallSettings& settings);
// Publishes, then writes every value into the store and saves the three
// files. A top-level file that can't be saved is reported on stderr; the
// record keeps its values either way.
void settings_write_install(InstallSettings& settings);
// The effective values as the reports' 34 key/value texts.
std::vector<std::pair<std::string, std::string>> settings_report_pairs(const InstallSettings& settings);
void settings_publish_to_report(const InstallSettings& settings);

// A top-level integer: an int as it is; a float rounded half away from zero
// (NaN: the default), saturated at the int32 limits; a string by its leading
// decimal number (no digits: 0), saturated; a vector or no key: the default.
int32_t settings_top_level_int(const lumek::SettingsMap& map, const std::string& key, int32_t fallback);
// The string value, or the default when the key is missing or holds no string.
std::string settings_top_level_string(const lumek::SettingsMap& map, const std::string& key,
                                      const std::string& fallback);
// "%dx%d@%.2f" with the trailing zeros and point dropped; "%dx%d" when the
// refresh is not above 0.
std::string settings_mode_text(int32_t width, int32_t height, float refresh);

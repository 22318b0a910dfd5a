// Install-wide settings. Least form: the links main sets and the values the
// tick and the frame counter read; pacing waits out the frame period, nothing
// is stored yet, and the frame counter draws nothing until the UI kit has its
// image table and the PC font.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

struct SDL_Window;
union SDL_Event;
struct Renderer;
struct Audio;
struct Ui;
struct PcArt;
struct PadCalibrationMap;
namespace lumek {
class Framework;
}

struct InstallSettings {
  lumek::Framework* framework = nullptr;
  SDL_Window* window = nullptr;
  Renderer* renderer = nullptr;
  Audio* audio = nullptr;
  PadCalibrationMap* pad_calibration = nullptr;
  int32_t width = 1280;
  int32_t height = 960;
  uint8_t focus_pause = 1;  // game.focus_pause
  uint8_t focused = 1;
  int32_t frame_cap = 0;  // video.frame_cap
  uint8_t show_fps = 0;   // video.show_fps
  int32_t fps = 0;        // frames a second last measured
  uint8_t safe_area = 0;  // video.safe_area: fights keep their HUD in the safe rectangle
};

void settings_read_install(InstallSettings& settings);
void settings_apply_install(InstallSettings& settings, bool with_display_mode);
bool settings_handle_window_event(InstallSettings& settings, const SDL_Event& event);
void settings_pace_frame(InstallSettings& settings, uint64_t frame_start_ns, bool automated, bool screen);
// The frame counter: the measured rate and " FPS" in the upper right corner
// when video.show_fps is on. Called once a frame before the UI frame goes out.
void pcconfig_draw_fps(Ui& ui, PcArt& art, InstallSettings& settings);

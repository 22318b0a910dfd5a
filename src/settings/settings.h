// Install-wide settings. Least form: the links main sets and the two values
// the tick reads; pacing waits out the frame period, nothing is stored yet.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

struct SDL_Window;
union SDL_Event;
struct Renderer;
struct Audio;
namespace lumek {
class Framework;
}

struct InstallSettings {
  lumek::Framework* framework = nullptr;
  SDL_Window* window = nullptr;
  Renderer* renderer = nullptr;
  Audio* audio = nullptr;
  std::map<int32_t, std::vector<int32_t>>* pad_calibration = nullptr;
  int32_t width = 1280;
  int32_t height = 960;
  uint8_t focus_pause = 1;  // game.focus_pause
  uint8_t focused = 1;
  int32_t frame_cap = 0;  // video.frame_cap
};

void settings_read_install(InstallSettings& settings);
void settings_apply_install(InstallSettings& settings, bool with_display_mode);
bool settings_handle_window_event(InstallSettings& settings, const SDL_Event& event);
void settings_pace_frame(InstallSettings& settings, uint64_t frame_start_ns, bool automated, bool screen);

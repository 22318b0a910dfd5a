// The command line: every run-time choice that is not an install setting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PressEntry {
  int32_t update = 0;
  uint32_t buttons = 0;
};

struct PointEntry {
  int32_t update = 0;
  float x = 0.0f;
  float y = 0.0f;
};

struct DragEntry {
  int32_t update = 0;
  float x = 0.0f;
  float y = 0.0f;
  float x2 = 0.0f;
  float y2 = 0.0f;
};

struct Options {
  std::string data_dir;
  std::string cooked_dir;
  int32_t stage = 0;
  int32_t build = 0;
  std::string capture;
  int32_t frames = 0;
  int32_t width = 1280;
  int32_t height = 960;
  bool camera_given = false;
  float camera[5] = {0, 0, 0, 0, 0};  // x, y, z, yaw, pitch
  std::string script;
  int32_t trace = 0;
  int32_t hash = 0;
  int32_t dummy = -1;
  float dummy_distance = 20.0f;
  bool dummy_away = false;
  std::vector<std::string> opponents;
  int32_t ai_level = 0;
  bool demo = false;
  bool intro = false;
  int32_t seed = -1;
  std::string battle_script;
  std::string route;
  int32_t follow = -1;
  std::string pose;
  std::vector<int32_t> controls;
  float ai_reach = 0.0f;
  int32_t trace_ai = 0;
  int32_t day = 0;
  bool safe_rect = false;
  bool pose_compare = false;
  std::string dance;
  bool dance_white = false;
  std::string talk;
  int32_t talk_press = 0;
  int32_t talk_chord = -1;
  int32_t dialogue = -1;  // -1 neither given, 1 --no-dialogue, 0 --dialogue
  bool viewer = false;
  int32_t state = -1;
  int32_t vs = 0;
  std::vector<PressEntry> presses;
  std::vector<PointEntry> clicks;
  std::vector<PointEntry> hovers;
  std::vector<DragEntry> drags;
};

bool parse_options(int argc, char** argv, Options& options);
void print_usage();
bool parse_press_list(const char* text, Options& options);
bool parse_point_list(const char* text, std::vector<PointEntry>& out);
bool parse_drag_list(const char* text, std::vector<DragEntry>& out);
std::string default_data_dir();
std::string default_cooked_dir();
// The file name of a capture of this frame, or "" for none.
std::string capture_path_for_frame(const Options& options, int frame, bool final_frame);
// The usage text, exactly as print_usage writes it.
const std::string& usage_text();

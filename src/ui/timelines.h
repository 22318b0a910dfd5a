// Timelines of ui/timelines/<name>.sexp: small looping sprite animations
// (the level meters) whose parts are placed, scaled, turned and tinted frame
// by frame, kept in the Ui's timeline cache, and the player a screen keeps
// to loop one into the draw list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Ui;
struct SpriteDraw;

struct TimelinePlacement {
  int32_t depth = 0;
  int32_t move = 0;
  float a = 0, b = 0, c = 0, d = 0;  // the part's matrix
  float x = 0, y = 0;
  float colour[4] = {0, 0, 0, 0};  // 0..1, most significant byte first
};

struct TimelineFrame {
  int32_t entry_count = 0;  // every list inside the frame
  std::vector<TimelinePlacement> placements;
  bool has_background = false;
  uint32_t background = 0;
};

struct Timeline {
  int32_t fps = 60;
  std::vector<int32_t> sprites;  // image numbers, by part
  std::vector<int32_t> depths;   // by part
  std::vector<TimelineFrame> frames;
};

// The Ui's cached timeline of that name, read on first use; none (and a line)
// when the file is missing, which is tried again at the next request.
const Timeline* load_timeline(Ui& ui, const std::string& name);
// Calls of ui_timeline_draw one frame lasts: 60 / fps, at least 1; an fps of
// 0 or below reads as 60.
int32_t timeline_frame_calls(int32_t fps);

// One playing timeline, kept in its screen's record.
struct TimelinePlayer {
  const Timeline* timeline = nullptr;
  bool loaded = false;
  int32_t phase = 0;  // 0 start, 1 playing
  int32_t frame_index = 0;
  int32_t tick_count = 0;
  std::vector<int32_t> slot_depths;
  std::vector<SpriteDraw> slots;  // by slot; sprite -2 hidden
};

void ui_timeline_open(Ui& ui, TimelinePlayer& player, const std::string& name);
// One call a UI tick: steps the player and draws every slot.
void ui_timeline_draw(Ui& ui, TimelinePlayer& player);
void ui_timeline_step(Ui& ui, TimelinePlayer& player, const TimelineFrame& frame);

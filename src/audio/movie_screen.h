// The movie screens' per-tick sequencer and the ending's subtitles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/audio/movie_player.h"

struct Audio;

struct MovieSequence {
  uint32_t kind = 0;
  int32_t phase = 0;
  int32_t timer = 0;
  int32_t ticks = 0;
  int32_t subtitle_cursor = 0;
  bool started = false;
  int32_t exit_code = 0;
};

struct MovieScreenInputs {
  bool accept = false;
  bool any = false;
  bool held = false;
};

struct MovieScreenResult {
  bool show = false;
  int32_t subtitle = -1;
  bool started = false;
  float fade_out_frames = -1;
  uint32_t fade_colour = 0;
  float fade_in_frames = -1;
  bool done = false;
  int32_t exit_code = 0;
};

struct Subtitle {
  int32_t start = 0;
  int32_t end = 0;
  std::string text;
};
using EndingSubtitles = std::vector<Subtitle>;

// The movie states' enter: the sequence of the given kind from its start.
void movie_sequence_reset(MovieSequence& sequence, int kind);

MovieScreenResult movie_screen_update(MovieSequence& sequence, MoviePlayer& player, Audio& audio,
                                      const MovieScreenInputs& inputs, const EndingSubtitles& subtitles, double dt);
void movie_screen_leave(MovieSequence& sequence, MoviePlayer& player, Audio& audio);
bool movie_load_ending_subtitles(EndingSubtitles& subtitles, const std::string& data_root);

// The movie screens' per-tick sequencer and the ending's subtitles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/audio/movie_player.h"

struct Audio;

// Which sequence a movie screen runs (the front end picks it by state).
enum class MovieKind : uint32_t {
  logo = 0,        // the studio logo (movie 8), cut to black at its end
  single = 1,      // one movie (7)
  attract = 2,     // movies 0 and 1 in turn on successive visits
  white_pair = 3,  // movie 0, then 6 under a white fade-out
  ending = 4,      // the ending (movie 2) with subtitles
  timed_loop = 5,  // movies 3 and 5, then 9 looping under a time-out
  pair = 6,        // movie 4, then 10
};

// A sequence's step. The first four are every kind's; a later value means
// one thing per kind, so some names share a value.
enum class MoviePhase : int32_t {
  ended = -1,                // over: every tick reports done and the exit code
  start = 0,                 // start the first movie
  lead_in = 1,               // the 61 ticks without skip (logo and single: and then play on)
  playing = 2,               // the first movie plays
  attract_tail = 3,          // attract: 17 ticks without a picture, then the cut
  white_second_start = 3,    // white pair: start movie 6
  white_second_lead_in = 4,  // white pair: 61 ticks of movie 6 without skip
  white_second_playing = 5,  // white pair: movie 6 plays; the white fade at tick 2127
  second_playing = 3,        // timed loop and pair: the second movie plays
  fade_wait = 4,             // timed loop: wait for the black fade to hold
  loop_start = 5,            // timed loop: start movie 9 (again)
  looping = 6,               // timed loop: movie 9 plays under the time-out
};

struct MovieSequence {
  MovieKind kind = MovieKind::logo;
  MoviePhase phase = MoviePhase::start;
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
void movie_sequence_reset(MovieSequence& sequence, MovieKind kind);

MovieScreenResult movie_screen_update(MovieSequence& sequence, MoviePlayer& player, Audio& audio,
                                      const MovieScreenInputs& inputs, const EndingSubtitles& subtitles, double dt);
void movie_screen_leave(MovieSequence& sequence, MoviePlayer& player, Audio& audio);
bool movie_load_ending_subtitles(EndingSubtitles& subtitles, const std::string& data_root);

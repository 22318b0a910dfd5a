// The movie table and the movie player: one MPEG-1 movie at a time, its
// picture decoded by the program's own decoder in step with its WAV sound on
// the audio engine's movie slot, the newest frame kept as RGBA pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/audio/mpeg/mpeg.h"

struct Audio;

inline constexpr int MOVIE_COUNT = 11;

struct MovieEntry {
  std::string name;
  std::string file;
  std::string audio;
  double seconds = 0;
};

struct MoviePlanes {
  uint32_t width = 0;
  uint32_t height = 0;
  const uint8_t* y = nullptr;
  const uint8_t* cb = nullptr;
  const uint8_t* cr = nullptr;
  uint32_t y_stride = 0;
  uint32_t chroma_stride = 0;
};

struct MovieStream {
  MpegBuffer* file_buffer = nullptr;
  MpegDemux* demux = nullptr;
  MpegBuffer* video_buffer = nullptr;
  MpegVideo* video = nullptr;
  MpegFrame* frame = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  double frame_rate = 0;
  int32_t decoded = 0;
  bool ended = false;

  MovieStream() = default;
  MovieStream(const MovieStream&) = delete;
  MovieStream& operator=(const MovieStream&) = delete;
  ~MovieStream();
};

bool movie_open_file(MovieStream& stream, const std::string& path);
void movie_close_file(MovieStream& stream);
bool movie_decode_next(MovieStream& stream);
void movie_frame_to_rgba(const MovieStream& stream, uint8_t* dest, int stride);
MoviePlanes movie_frame_planes(const MovieStream& stream);
void movie_pull_video(MpegBuffer* buffer, void* user);

struct MoviePlayer {
  std::vector<MovieEntry> entries;
  bool claimed = false;
  bool failed = false;
  int32_t current = -1;
  MovieStream stream;
  bool sound_started = false;
  bool sound_clock_done = false;
  double stall = 0;
  double time = 0;
  bool done = false;
  int32_t attract_next = 0;
  int32_t frame_width = 0;
  int32_t frame_height = 0;
  std::vector<uint8_t> pixels;
  uint64_t frame_serial = 0;
  int32_t sound_generation = 0;  // the movie slot's start that this movie made

  bool claim();
  void play(Audio& audio, int movie);
  void stop(Audio& audio);
  void step(Audio& audio, double dt);
  bool finished() const;
};

bool movie_load_table(MoviePlayer& player, const std::string& data_root);

// The console game's Sofdec movies: each of the 11 files of its movie_files
// table (0x25943C) that Media/movie holds is copied unchanged to movies/,
// its ADX sound (MPEG stream 0xC0) pulled out of the program stream and
// decoded to audio/adx/<name>.wav, and audio/movies.sexp lists them for the
// engine's movie table.
//
// Movie files are outside input: the demux never reads past a packet, and
// the ADX decoder checks that the stream holds every frame its header
// counts before it sizes anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ExtractSource;
struct ExtractOutput;
struct FamilyManifest;

inline constexpr uint32_t MOVIE_FILES_ADDRESS = 0x25943C;
inline constexpr int32_t MOVIE_FILE_ROWS = 11;
inline constexpr uint8_t ADX_STREAM_ID = 0xC0;

struct AdxInfo {
  int32_t channels = 0;
  uint32_t sample_rate = 0;
  int32_t block_size = 0;
  int32_t cutoff = 0;
  int32_t version = 0;
  int32_t encoding = 0;
  uint32_t total_samples = 0;  // frames
  bool looped = false;
  uint32_t loop_start = 0;
  uint32_t loop_end = 0;
  std::vector<int16_t> samples;  // channels x total_samples, interleaved
};

// The payload of stream `id`'s packets in stream order (MPEG-1 system
// layer; MPEG-2 pack headers are stepped over). A cut last packet ends it.
std::vector<uint8_t> cook_audio_demux_stream(const uint8_t* bytes, uint64_t length, uint8_t id);
// False with one of "no ADX header", "unsupported ADX layout", "encrypted
// ADX (flags N)", "ADX stream ends early", "ADX end marker before the last
// frame" in error.
bool decode_adx(const uint8_t* bytes, uint64_t length, AdxInfo& info, std::string& error);
struct AdxCoefficients {
  int32_t c1 = 0;
  int32_t c2 = 0;
};
// 4096 is 1.0; rate must not be 0.
AdxCoefficients adx_coefficients(int32_t cutoff, uint32_t rate);

// Movies are copied and decoded on `workers` threads; the text, forms and
// lines come out in movie order.
bool import_movies(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest, int32_t workers = 1);

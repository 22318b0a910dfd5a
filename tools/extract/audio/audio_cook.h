// The small pieces every audio writer shares: whole text files, the chunk
// list of a RIFF span, 16-bit PCM WAV files, the level of decoded sound and
// its text, and a source folder indexed by upper-case file name.
//
// Samples are signed 16-bit, channels interleaved. Nothing here keeps state,
// so any thread may call it; nothing prints (the callers name the failure).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ExtractSource;

struct RiffChunk {
  char id[4] = {0, 0, 0, 0};  // as stored
  uint64_t offset = 0;        // of the chunk's data (past its 8-byte header) from the span's start
  uint32_t size = 0;          // the header's size field; the data may reach past the span
};

struct AudioLevels {
  double peak_db = -200.0;  // dB of full scale; -200 for silence
  double rms_db = -200.0;
  uint64_t clipped = 0;  // samples at 32767 or -32768
};

// Writes text as the whole file, in binary mode and in place. True when the
// stream is still good after the write.
bool cook_audio_write_file(const std::string& path, const std::string& text);

// The chunks behind the 12-byte RIFF header, in file order with duplicates;
// the header itself is not checked. Empty for a span under 20 bytes; a
// chunk header that would reach past the span ends the list.
std::vector<RiffChunk> cook_audio_riff_chunks(const uint8_t* bytes, uint64_t length);
// The first chunk whose id is exactly `id` (4 characters).
std::optional<RiffChunk> cook_audio_find_chunk(const std::vector<RiffChunk>& chunks, const char* id);

// A canonical 44-byte-header PCM16 WAV, written in place (a failure after
// the open leaves the partial file). True only when every byte went out and
// the close succeeded.
bool write_wav(const std::string& path, int32_t rate, int32_t channels, const std::vector<int16_t>& samples);

AudioLevels cook_audio_measure_levels(const std::vector<int16_t>& samples);
// "(silent)", or "(peak-db P) (rms-db R)" with " (clipped N)" when any clipped.
std::string cook_audio_levels_text(const AudioLevels& levels);
// frames / rate with 3 decimals; rate must not be 0.
std::string cook_audio_seconds_text(uint64_t frames, uint32_t rate);

// Upper-cased file name (ASCII) -> "<folder>/<name as listed>"; of two names
// that fold to one key the later listed wins. Missing folder: empty.
using AudioFolderIndex = std::map<std::string, std::string>;
AudioFolderIndex cook_audio_index_folder(const ExtractSource& source, const std::string& folder);
std::string cook_audio_upper(const std::string& text);
// The name without the part from its last "." on (the whole name without one).
std::string cook_audio_stem(const std::string& name);

// Little-endian reads of a byte range; a value reaching past `length` reads 0.
uint16_t cook_audio_u16(const uint8_t* bytes, uint64_t length, uint64_t at);
uint32_t cook_audio_u32(const uint8_t* bytes, uint64_t length, uint64_t at);

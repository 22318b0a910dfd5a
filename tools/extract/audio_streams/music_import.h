// The console game's streamed music: every file of its music_files table
// (202 rows at 0x254398, the track numbers) that Media/sound holds, copied
// as a canonical PCM16 WAV to audio/music/, and audio/music.sexp with one
// track form a row: the catalogue rows and states naming it, the file's
// facts, loop, levels and cue markers. The engine's music table reads the
// forms' index and file.
//
// Held files are outside input: a file that is not a streamable PCM16 WAV
// ends the import, as the game could not play it either.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ExtractSource;
struct ExtractOutput;
struct FamilyManifest;

inline constexpr uint32_t MUSIC_FILES_ADDRESS = 0x254398;
inline constexpr int32_t MUSIC_FILE_ROWS = 202;
inline constexpr uint32_t MUSIC_CATALOGUE_ADDRESS = 0x1EFCC8;
inline constexpr uint32_t MUSIC_CATALOGUE_STRIDE = 428;
inline constexpr int32_t MUSIC_CATALOGUE_ROWS = 81;
inline constexpr uint32_t STATE_MUSIC_ADDRESS = 0x256148;
inline constexpr int32_t STATE_MUSIC_ROWS = 160;

// One held file read as the game streams it: every byte from the data
// chunk's start on plays, cut to whole frames.
struct MusicRead {
  uint32_t rate = 0;
  uint32_t channels = 0;
  uint64_t frames = 0;
  std::vector<int16_t> samples;
  std::string extra;  // the data-chunk-bytes and played-bytes piece and the markers form, as the track form adds them
};
// False with the line for standard error ("audio: <name> is not ...").
bool cook_audio_read_music(const uint8_t* file, uint64_t size, const std::string& name, MusicRead& out,
                           std::string& line);

// Tracks are read and written on `workers` threads; the text, forms and
// lines come out in track order.
bool import_music(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest, int32_t workers = 1);

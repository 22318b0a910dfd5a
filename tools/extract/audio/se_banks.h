// The console game's sound-effect banks ("SE BIN  " assets): each cue's
// Xbox IMA ADPCM RIFF decoded to audio/se/<bank>/NN_name.wav and the bank's
// cue table written to audio/se/<bank>.sexp, which the engine's bank
// loader reads.
//
// Bank layout (little-endian): 0 magic, 8 cue count, then 16-byte entries
// from 12 (byte 0 is3d, byte 2 voices, u32 at 12 the cue's RIFF offset).
// Everything in a bank is outside input: the count is taken only as far as
// the entries lie inside the bank.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ExtractSource;
struct ExtractOutput;
struct FamilyManifest;

struct SeCueCounts {
  uint32_t decoded = 0;
  uint32_t unread = 0;  // cues and assets not converted; saturates at INT32_MAX
};

struct SeCueName {
  int32_t bank;
  int32_t cue;
  const char* name;
  bool looped_by_caller;
};
// Null when the cue has no name.
const SeCueName* cook_audio_cue_name(int32_t bank, uint32_t cue);

// Interleaved PCM16 of whole 36 x channels blocks (a partial block is
// dropped), at most frame_limit frames.
std::vector<int16_t> cook_audio_decode_xbox_ima(const uint8_t* data, uint64_t size, int32_t channels,
                                                uint64_t frame_limit);

// Converts one bank on `workers` threads (1: on the caller's). True also for
// an asset that is no bank (counted unread); false when a WAV or the bank
// file can't be written.
bool write_se_banks(const ExtractSource& source, ExtractOutput& output, int32_t asset, int32_t bank,
                    FamilyManifest& manifest, SeCueCounts& counts, int32_t workers = 1);

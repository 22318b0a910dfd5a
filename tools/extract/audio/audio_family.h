// The "audio" extract family: the four sound-effect banks, a note that the
// APU's DSP image is not converted, the listener reverb presets with each
// stage selector's ambience (audio/reverb.sexp), the volume curve
// (audio/volume.sexp), then the music and the movies.
//
// Cues, tracks and movies are decoded on the cook's worker threads; files,
// forms and lines come out in the order one thread would write them.
#pragma once

#include <cstdint>
#include <string>

#include "tools/extract/driver/extract_driver.h"

class XbeImage;

inline constexpr int32_t AUDIO_DSP_ASSET = 1924;
inline constexpr uint32_t REVERB_TABLE_ADDRESS = 0x22E8A0;
inline constexpr uint32_t STAGE_AMBIENCE_ADDRESS = 0x22E840;
inline constexpr int32_t STAGE_SELECTORS = 8;
inline constexpr uint32_t VOLUME_TABLE_ADDRESS = 0x410318;

// The I3DL2 listener properties, 48 bytes in the executable in this order.
// The engine's own ReverbPreset holds the same fields; the cook can't
// include the engine, so it keeps a record of its own.
struct ExtractReverbPreset {
  int32_t room = 0;  // millibels
  int32_t room_hf = 0;
  float room_rolloff = 0;
  float decay_time = 0;  // seconds
  float decay_hf_ratio = 0;
  int32_t reflections = 0;
  float reflections_delay = 0;
  int32_t reverb = 0;
  float reverb_delay = 0;
  float diffusion = 0;  // percent
  float density = 0;
  float hf_reference = 0;  // hertz
};

// The twelve fields at address, 4 bytes apart.
ExtractReverbPreset cook_audio_read_reverb_preset(const XbeImage& xbe, uint32_t address);
// One reverb-preset form, four lines each ending in "\n".
std::string cook_audio_reverb_preset_text(const std::string& name, const std::string& note,
                                          const ExtractReverbPreset& p);

bool write_audio_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
// The same on the given number of workers (1: all on the calling thread).
bool write_audio_family_on(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest,
                           int32_t workers);

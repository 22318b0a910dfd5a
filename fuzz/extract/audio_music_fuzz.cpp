// A music file from the input through the RIFF chunk list, the music checks,
// the labels and the markers: refused with its line or read into samples
// that the file's bytes can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tools/extract/audio/audio_cook.h"
#include "tools/extract/audio_streams/music_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const RiffChunk& c : cook_audio_riff_chunks(data, size))
    if (c.offset > size) std::abort();  // every listed header lies inside
  MusicRead m;
  std::string line;
  if (cook_audio_read_music(data, size, "fuzz.wav", m, line)) {
    if (m.samples.size() * 2 > size || m.rate == 0 || m.channels == 0) std::abort();
    // Each marker prints from 24 bytes of the file.
    if (m.extra.size() > 64 * (size / 24 + 4) + 8 * size) std::abort();
  } else if (line.empty()) {
    std::abort();
  }
  return 0;
}

// The WAV reader over arbitrary bytes: the chunk walk and the whole-file read.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "src/audio/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::scratch_file("w.wav", data, size);
  if (path.empty()) return 0;
  std::vector<int16_t> samples;
  WaveInfo info{};
  if (audio_read_wave(path, samples, info)) {
    // Accepted files keep the reader's promises.
    if (info.channels != 1 && info.channels != 2) __builtin_trap();
    if (samples.size() % static_cast<size_t>(info.channels) != 0) __builtin_trap();
    if (info.data_offset + info.data_length > static_cast<int64_t>(size)) __builtin_trap();
  }
  return 0;
}

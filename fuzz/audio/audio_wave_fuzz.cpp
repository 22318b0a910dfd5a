// The WAV reader over arbitrary bytes: the chunk walk and the whole-file read.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "src/audio/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/dusk_audio_wave_fuzz_" + std::to_string(static_cast<long>(getpid())) + ".wav";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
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

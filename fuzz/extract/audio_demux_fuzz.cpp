// A program stream from the input: the collected payload never holds more
// bytes than the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tools/extract/audio_streams/movie_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (cook_audio_demux_stream(data, size, 0xC0).size() > size) std::abort();
  return 0;
}

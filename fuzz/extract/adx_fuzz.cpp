// An ADX stream from the input: refused with one of the decoder's texts, or
// decoded into no more samples than its frames hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tools/extract/audio_streams/movie_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AdxInfo info;
  std::string error;
  if (decode_adx(data, size, info, error)) {
    // 32 samples a channel per 18-byte frame.
    if (info.samples.size() > (size / 18 + 1) * 32) std::abort();
  } else if (error.empty() || info.samples.capacity() != 0) {
    std::abort();
  }
  return 0;
}

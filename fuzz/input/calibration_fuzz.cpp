// The stored calibration text on arbitrary bytes: whatever parses must hold
// well-formed ends and print back to text that parses to the same record, and
// scaling any raw value through it must stay in range.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "src/input/calibration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  PadCalibration c;
  if (!input_parse_pad_calibration(text, c)) return 0;
  PadCalibration again;
  if (!input_parse_pad_calibration(input_format_pad_calibration(c), again)) std::abort();
  if (std::memcmp(c.values, again.values, sizeof c.values) != 0) std::abort();
  for (int32_t raw : {-32768, -1, 0, 1, 32767})
    for (int a = 0; a < 4; ++a) {
      const int32_t v = input_scale_calibrated_axis(c.centre(a), c.minimum(a), c.maximum(a), raw);
      if (v < -32768 || v > 32767) std::abort();
      const int32_t t = input_scale_calibrated_trigger(c, a & 1, raw < 0 ? 0 : raw);
      if (t < 0 || t > 32767) std::abort();
    }
  return 0;
}

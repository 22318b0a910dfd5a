// Developer inputs (command line, scene files) turned into simulation units.
// Floats from outside may be huge, infinite or NaN: every conversion here is
// defined for all of them.
#pragma once
#include <cmath>
#include <cstdint>

// 16.16 fixed point: nearest to v x 65536, halves away from zero, saturated
// to 32 bits, NaN 0.
inline int32_t dev_fixed(double v) {
  if (std::isnan(v)) return 0;
  const double s = std::round(v * 65536.0);
  if (s >= 2147483647.0) return 2147483647;
  if (s <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(s);
}

// A 32-bit angle from a number of turns: the fraction of a turn is taken
// before rounding, so any size of value wraps as an angle should; NaN and
// infinities give 0.
inline uint32_t dev_angle_from_turns(double turns) {
  if (!std::isfinite(turns)) return 0;
  const double r = std::round(std::fmod(turns, 1.0) * 4294967296.0);  // -2^32..2^32
  return static_cast<uint32_t>(static_cast<int64_t>(r));
}

// steps + 1 frames, saturated at 2^31 - 1.
inline int32_t dev_frames_after(int32_t steps) { return steps == INT32_MAX ? INT32_MAX : steps + 1; }

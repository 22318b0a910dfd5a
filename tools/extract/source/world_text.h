// Number texts of the world families that compose their own files (stages,
// stage props, effects, collision, nav): "%.9g" of the float widened to
// double, and the negated z of the port frame in its two spellings.
#pragma once

#include <cstdio>
#include <string>

inline std::string world_float_text(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", value);
  return buffer;
}

// -z as "%.9g": a zero of either sign prints "-0" or "0" as negation makes it.
inline std::string world_negated_text(float value) { return world_float_text(-static_cast<double>(value)); }

// -z with a zero of either sign printed "0", never "-0".
inline std::string world_negated_z_text(float value) {
  return value == 0.0f ? std::string("0") : world_float_text(-static_cast<double>(value));
}

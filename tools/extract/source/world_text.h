// Number texts of the world families that compose their own files (stages,
// stage props, effects, collision, nav): "%.9g" of the float widened to
// double, and the negated z of the port frame in its two spellings. The
// put forms append in place: the families write millions of values.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

// std::to_chars at a precision is printf's "%.*g" of the same value.
inline void world_put_float(std::string& text, double value) {
  char buffer[32];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
  text.append(buffer, r.ptr);
}

inline void world_put_int(std::string& text, int64_t value) {
  char buffer[24];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, r.ptr);
}

// -z with a zero of either sign printed "0", never "-0".
inline void world_put_negated_z(std::string& text, float value) {
  if (value == 0.0f)
    text += '0';
  else
    world_put_float(text, -static_cast<double>(value));
}

inline std::string world_float_text(double value) {
  std::string text;
  world_put_float(text, value);
  return text;
}

// -z as "%.9g": a zero of either sign prints "-0" or "0" as negation makes it.
inline std::string world_negated_text(float value) { return world_float_text(-static_cast<double>(value)); }

inline std::string world_negated_z_text(float value) {
  std::string text;
  world_put_negated_z(text, value);
  return text;
}

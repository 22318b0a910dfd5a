/*
 * Finds a stage's pack name and a slot's motion clip, and samples motion curves. Sampling picks
 * the segment that holds the time, turns the curve's kind into a small code and uses that code
 * both for the number of floats per key and for the formula. Reads outside the value list give 0
 * instead of failing.
 */
#include "src/packs/scene_assets.h"

#include <cstdint>

std::string scene_stage_pack_name(int stage) { return "stage_" + std::to_string(stage); }

const std::vector<MotionTrack>* battle_motion_by_id(const MotionSet& set, int slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= set.slot_clips.size()) return nullptr;
  const int32_t clip = set.slot_clips[static_cast<size_t>(slot)];
  if (clip < 0 || static_cast<size_t>(clip) >= set.clips.size()) return nullptr;
  return &set.clips[static_cast<size_t>(clip)];
}

namespace {

float key_time(const MotionCurve& c, size_t i) { return static_cast<float>(static_cast<uint16_t>(c.times[i])); }

float value_at(const MotionCurve& c, size_t i) { return i < c.values.size() ? c.values[i] : 0.0f; }

// Rotates left by 19 bits: 0x4000 becomes 2, since its one set bit moves from 14 to 1.
uint32_t kind_code(uint32_t kind) { return (kind << 19) | (kind >> 13); }

size_t kind_stride(uint32_t code) {
  if (code >= 1 && code <= 3) return 1;
  return code == 6 ? 3 : 2;
}

}  // namespace

float battle_motion_track_value(const MotionCurve& c, float t) {
  if (c.present != 1) return 0.0f;
  if (c.kind == kCurveConstant) return value_at(c, 0);
  const size_t n = c.times.size();
  size_t k = 0;
  if (n >= 2) {
    k = n - 1;
    // A time equal to a key stays in the segment ending there. With linear times {10, 20} and
    // values {0, 5, 9}, time 15 takes k = 1 and gives 5 + 5 * 4 / 10 = 7.
    for (size_t i = 0; i + 1 < n; ++i)
      // A NaN time stops at the first segment.
      if (!(t > key_time(c, i))) {
        k = i;
        break;
      }
  }
  const float t0 = k > 0 ? key_time(c, k - 1) : 0.0f;
  const float t1 = n > 0 ? key_time(c, k) : 0.0f;
  const uint32_t code = kind_code(c.kind);
  if (code == 1) return value_at(c, k);
  const size_t stride = kind_stride(code);
  const size_t b = k * stride;
  // Leaves before a zero span could be divided by.
  if (t == t0 || t1 == t0) return value_at(c, b);
  const float dt = t - t0, span = t1 - t0, u = dt / span;
  const float y0 = value_at(c, b), y1 = value_at(c, b + stride);
  if (code == 2) return y0 + dt * (y1 - y0) / span;
  const float h = (y0 - y1) * (2.0f * u - 3.0f) * u * u + y0;
  const float w1 = value_at(c, b + 1);
  switch (code) {
    case 3:
      return h;
    case 4:
      return h + dt * (u - 1.0f) * (u * w1);
    case 5:
      return h + dt * (u - 1.0f) * ((u - 1.0f) * w1);
    case 6:
      return h + dt * (u - 1.0f) * ((u - 1.0f) * w1 + u * value_at(c, b + 2));
    default:
      return h + dt * (u - 1.0f) * ((u - 1.0f) * w1 + u * value_at(c, b + 3));
  }
}

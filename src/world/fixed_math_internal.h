// Tables and steps of the fixed-point maths that the simulation's own maths
// files (rotations, frames, IK) and the tests share.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>

// round(sin(i * pi / 2048) * 2^30), i = 0..1024 (generated, checked in).
extern const int32_t kSimSinTable[1025];
// round(atan(i / 1024) * 2^32 / (2 * pi)), i = 0..1024 (generated, checked in).
extern const int32_t kSimAtanTable[1025];
// floor(sqrt(j + 1) * 2048) + 1, j = 0..1023: an upper bound of the root of
// any number whose top bits, after an even shift, read j.
extern const std::array<uint32_t, 1024> kSimSqrtStartTable;

// The Newton descent's start for s > 0, never below floor(sqrt(s)).
uint64_t sim_isqrt_start(uint64_t s);

// Quarter-wave sine with 30 fraction bits for k in 0..2^30 (before the
// 16.16 rounding of sim_sin).
int64_t sim_quarter_wave(uint32_t k);
// Interpolated arctangent of u / 2^30 (u in 0..2^30) in angle units.
uint32_t sim_atan_ratio(uint32_t u);
// a x b in wrapping 64-bit arithmetic.
void sim_cross64(int64_t out[3], const int64_t a[3], const int64_t b[3]);
// The shift that brings the largest magnitude of v below 2^30: 0 when it is
// already, else 34 - (leading zeros of the OR of the magnitudes).
int sim_shift_below_2_30(const int64_t v[3]);
// v >> n rounded to nearest, halves away from zero (n 0 leaves v).
int64_t sim_round_shift64(int64_t v, int n);
// Every component of v by the same rounded shift, so the direction stays.
void sim_scale_below_2_30(int64_t v[3]);
// Nearest integer root of a 128-bit value: sim_isqrt_round where n fits in
// 64 bits, so sums of squares of wide components stay exact, not wrapped.
__extension__ unsigned __int128 sim_isqrt_round128(unsigned __int128 n);

// Wide sums of products, rounded the simulation's way.
__extension__ typedef __int128 SimWide;
inline int32_t sim_saturate_wide(SimWide v) {
  return static_cast<int32_t>(std::clamp<SimWide>(v, INT32_MIN, INT32_MAX));
}
// v / 2^16 to nearest, halves away from zero, saturated.
inline int32_t sim_round16_wide(SimWide v) {
  const SimWide h = 0x8000;
  return sim_saturate_wide(v >= 0 ? (v + h) >> 16 : -((h - v) >> 16));
}
// n / d to nearest, halves away from zero, saturated (d != 0).
inline int32_t sim_round_div_wide(SimWide n, SimWide d) {
  SimWide q = n / d;
  const SimWide r = n % d;
  if (2 * (r < 0 ? -r : r) >= (d < 0 ? -d : d)) q += ((n < 0) != (d < 0)) ? -1 : 1;
  return sim_saturate_wide(q);
}

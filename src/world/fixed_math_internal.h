// Tables and steps of the fixed-point maths that only its own file and its
// tests read.
#pragma once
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

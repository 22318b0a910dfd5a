// What the World harnesses share: the fuzz input read as whole objects or as
// patches over a part of the World, and the random table they all draw from.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tests/world/seeded_random_table.h"

namespace world_fuzz {

// The next sizeof(T) bytes into out (fewer when the input runs short).
template <typename T>
void take(const uint8_t*& p, size_t& left, T& out) {
  const size_t n = left < sizeof(T) ? left : sizeof(T);
  std::memcpy(static_cast<void*>(&out), p, n);
  p += n;
  left -= n;
}

// One patch over `size` bytes at `base`: a two-byte position scaled to the
// region, a length of 1..64, then that many bytes. Patches let a short input
// reach any field of a large part. False when the input is used up.
inline bool patch(const uint8_t*& p, size_t& left, void* base, size_t size) {
  if (left < 3 || size == 0) return false;
  const size_t at = ((size_t{p[0]} << 8 | p[1]) * size) >> 16;
  size_t n = size_t{p[2]} % 64 + 1;
  p += 3;
  left -= 3;
  if (n > size - at) n = size - at;
  if (n > left) n = left;
  std::memcpy(static_cast<uint8_t*>(base) + at, p, n);
  p += n;
  left -= n;
  return true;
}

// The in-memory fights' random table, filled once.
inline void seed_random_table_once() {
  static bool ready = false;
  if (ready) return;
  seed_random_table();
  ready = true;
}

}  // namespace world_fuzz

// What the readers of the player's copy share among themselves.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The little-endian word at a file offset, 0 unless it lies wholly inside.
inline uint32_t source_file_u32(const std::vector<uint8_t>& b, uint64_t at) {
  if (at > b.size() || b.size() - at < 4) return 0;
  const uint8_t* p = b.data() + at;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Reads until n bytes have arrived or a read gives nothing.
inline bool source_read_all(SDL_RWops* rw, uint8_t* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    const size_t r = SDL_RWread(rw, out + got, 1, n - got);
    if (r == 0) return false;
    got += r;
  }
  return true;
}

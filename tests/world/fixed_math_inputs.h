// Reproducible inputs of every width for the fixed-point tests: a random bit
// length, then a random value of it, with a random sign (splitmix64 from a
// fixed seed, so a failure names the same inputs every run).
#pragma once
#include <cstdint>

class FixedMathInputs {
 public:
  explicit FixedMathInputs(uint64_t seed = 0x5EED0F1A7ull) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A value of 0..bits random bits.
  uint64_t wide(int bits) {
    const int n = static_cast<int>(next() % (bits + 1));
    return n == 0 ? 0 : next() >> (64 - n);
  }
  int64_t signed_wide(int bits) {
    const auto v = static_cast<int64_t>(wide(bits - 1));
    return (next() & 1) ? -v : v;
  }
  int32_t fixed() { return static_cast<int32_t>(signed_wide(32)); }
  // A 16.16 value in -1.0..1.0, as matrix entries and unit vectors hold.
  int32_t unit() { return static_cast<int32_t>(static_cast<int64_t>(next() % 0x20001) - 0x10000); }

 private:
  uint64_t state_;
};

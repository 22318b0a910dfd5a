// Number texts written straight into a caller's buffer, for the writers that
// format millions of table elements: the same texts as std::to_chars, with
// no call into the standard library on the common path. Each call writes at
// most EXTRACT_NUMBER_TEXT_MAX bytes from `at` and returns the end of what
// it wrote. No state; any thread.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr size_t EXTRACT_NUMBER_TEXT_MAX = 16;  // "-1.23456789e-45" and room to spare

namespace extract_number_text_detail {

// "00" to "99", two characters each.
inline constexpr std::array<char, 200> DIGIT_PAIRS = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    t[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// Indexed by the bit width less one: a value of that width has d or d + 1
// decimal digits, and adding the entry carries into bit 32 exactly when it
// reaches 10^d, so (v + entry) >> 32 is its digit count.
inline constexpr std::array<uint64_t, 32> DIGIT_COUNT_STEPS = [] {
  std::array<uint64_t, 32> t{};
  for (int b = 0; b < 32; ++b) {
    const uint64_t low = uint64_t{1} << b;
    uint64_t p = 10;
    uint64_t d = 1;
    while (p <= low) {
      p *= 10;
      ++d;
    }
    t[static_cast<size_t>(b)] = (d << 32) + (p < (uint64_t{1} << 32) ? (uint64_t{1} << 32) - p : 0);
  }
  return t;
}();

// All of v's digits, ending at `end`.
inline void put_digits(char* end, uint32_t v) {
  while (v >= 100) {
    end -= 2;
    std::memcpy(end, DIGIT_PAIRS.data() + 2 * (v % 100), 2);
    v /= 100;
  }
  if (v >= 10)
    std::memcpy(end - 2, DIGIT_PAIRS.data() + 2 * v, 2);
  else
    end[-1] = static_cast<char>('0' + v);
}

}  // namespace extract_number_text_detail

// Decimal.
inline char* extract_put_u32(char* at, uint32_t v) {
  using namespace extract_number_text_detail;
  const auto n = static_cast<size_t>((v + DIGIT_COUNT_STEPS[static_cast<size_t>(31 - std::countl_zero(v | 1))]) >> 32);
  put_digits(at + n, v);
  return at + n;
}

inline char* extract_put_i32(char* at, int32_t v) {
  if (v >= 0) return extract_put_u32(at, static_cast<uint32_t>(v));
  *at = '-';
  return extract_put_u32(at + 1, 0u - static_cast<uint32_t>(v));
}

// "0x" and lower-case digits without leading zeros ("0x0" for 0).
inline char* extract_put_hex(char* at, uint32_t v) {
  *at++ = '0';
  *at++ = 'x';
  const int n = (35 - std::countl_zero(v | 1)) / 4;
  for (int k = n - 1; k >= 0; --k, v >>= 4) at[k] = "0123456789abcdef"[v & 15];
  return at + n;
}

// "%.9g" of the value widened to double: std::to_chars at general format and
// precision 9.
char* extract_put_float(char* at, float v);

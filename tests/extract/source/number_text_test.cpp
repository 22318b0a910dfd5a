// The number texts against std::to_chars, which the writers' files were
// written with: every digit-count and bit-width edge of the integers, and
// floats at each branch of the "%.9g" text (either notation, the exponent's
// edges, rounding that carries into a new digit, halves, subnormals, the
// extremes, infinities and NaNs), then a spread of bit patterns.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tools/extract/source/number_text.h"

namespace number_text_test {

template <class Put, class T>
std::string ours(Put put, T v) {
  char b[EXTRACT_NUMBER_TEXT_MAX + 8];
  std::memset(b, '#', sizeof b);
  char* end = put(b, v);
  EXPECT_LE(end - b, static_cast<std::ptrdiff_t>(EXTRACT_NUMBER_TEXT_MAX));
  return std::string(b, end);
}

template <class T>
std::string reference(T v, int base = 10) {
  char b[64];
  return std::string(b, std::to_chars(b, b + sizeof b, v, base).ptr);
}

std::string float_reference(float f) {
  char b[64];
  return std::string(b, std::to_chars(b, b + sizeof b, static_cast<double>(f), std::chars_format::general, 9).ptr);
}

TEST(NumberText, IntegersAtEveryDigitAndBitEdge) {
  std::vector<uint32_t> values = {0, std::numeric_limits<uint32_t>::max()};
  for (uint32_t b = 0; b < 32; ++b)
    for (uint32_t d : {0u, 1u, 2u}) values.push_back((uint32_t{1} << b) - 1 + d);
  for (uint64_t p = 1; p <= 1000000000; p *= 10)
    for (uint64_t d : {0u, 1u, 2u}) values.push_back(static_cast<uint32_t>(p - 1 + d));
  for (uint32_t v : values) {
    EXPECT_EQ(ours(extract_put_u32, v), reference(v)) << v;
    EXPECT_EQ(ours(extract_put_hex, v), "0x" + reference(v, 16)) << v;
    const auto s = static_cast<int32_t>(v);  // every pattern as signed too: INT32_MIN, -1, ...
    EXPECT_EQ(ours(extract_put_i32, s), reference(s)) << s;
  }
}

TEST(NumberText, FloatsAtEachBranchOfTheText) {
  const float max = std::numeric_limits<float>::max(), inf = std::numeric_limits<float>::infinity();
  // clang-format off
  const float cases[] = {
      0.0f, -0.0f, 1.0f, -1.5f, 0.1f, 0.5f, 320.0f, 9.5f, 1.0f / 3.0f,
      1.5e-4f, 1e-4f, 1e-5f,  // the last fixed exponent; 1e-4 as a float lies just below it
      123456789.0f, 999999936.0f, 1e9f, 1e10f,   // nine whole digits, then exponential
      0.99999994f, 99999.9922f, 1.00000012f, 16777216.0f, 0.125f,
      std::bit_cast<float>(0x19416D9Au),  // nine nines and more: rounds up to 1e-23
      std::bit_cast<float>(0x3AA00000u),  // 0.001220703125, a true half: to even
      std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(), 7.00649232e-45f,
      2.58513222e-39f, max, -max, inf, -inf, std::nanf(""), -std::nanf(""),
  };
  // clang-format on
  for (float f : cases) EXPECT_EQ(ours(extract_put_float, f), float_reference(f)) << float_reference(f);
}

TEST(NumberText, FloatsOverASpreadOfBitPatterns) {
  // A step prime to 2^32: every exponent and sign, mantissas spread out.
  int wrong = 0;
  for (uint64_t i = 0; i < (uint64_t{1} << 32); i += 65521) {
    const float f = std::bit_cast<float>(static_cast<uint32_t>(i * 2654435761u));
    if (ours(extract_put_float, f) != float_reference(f) && ++wrong < 10)
      ADD_FAILURE() << std::hex << std::bit_cast<uint32_t>(f) << ": " << float_reference(f);
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace number_text_test

#include "tools/extract/source/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// 10^-32 to 10^56, each the double nearest: every float's nine digits lie
// within, 10^(8 - x) for decimal exponents x from -46 to 39.
constexpr int POW10_LOWEST = -32;
// clang-format off
constexpr double POW10[] = {
    1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17,
    1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1,
    1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21,
    1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32, 1e33, 1e34, 1e35, 1e36, 1e37, 1e38, 1e39, 1e40,
    1e41, 1e42, 1e43, 1e44, 1e45, 1e46, 1e47, 1e48, 1e49, 1e50, 1e51, 1e52, 1e53, 1e54, 1e55, 1e56};
// clang-format on
constexpr int POW10_COUNT = static_cast<int>(sizeof POW10 / sizeof POW10[0]);

// The scaled value carries two roundings, a few parts in 10^16 of it, so
// below 10^9 it is within this of the exact one: a fraction further than
// this from a half rounds as the exact value does.
constexpr double HALF_MARGIN = 1e-6;

char* to_chars_text(char* at, double v) {
  return std::to_chars(at, at + EXTRACT_NUMBER_TEXT_MAX, v, std::chars_format::general, 9).ptr;
}

// |v| x 10^(8 - x): in [10^8, 10^9) when x is the decimal exponent; -1
// past the table.
double scaled(double magnitude, int x) {
  const int k = 8 - x - POW10_LOWEST;
  return k >= 0 && k < POW10_COUNT ? magnitude * POW10[k] : -1;
}

char* put_run(char* at, const char* from, size_t n) {
  std::memcpy(at, from, n);
  return at + n;
}

}  // namespace

char* extract_put_float(char* at, float f) {
  const double v = f;
  if (!std::isfinite(v)) return to_chars_text(at, v);
  char* p = at;
  if (std::signbit(v)) *p++ = '-';
  const double magnitude = std::fabs(v);
  if (magnitude == 0) {
    *p = '0';
    return p + 1;
  }
  // The decimal exponent estimated from the binary one (1233 / 4096 is just
  // under log10 2), then put right by the scaled value's own range.
  const int e2 = static_cast<int>(std::bit_cast<uint64_t>(magnitude) >> 52) - 1023;
  int x = (e2 * 1233) >> 12;
  double s = scaled(magnitude, x);
  if (s >= 1e9)
    s = scaled(magnitude, ++x);
  else if (s < 1e8)
    s = scaled(magnitude, --x);
  if (!(s >= 1e8 && s < 1e9)) return to_chars_text(at, v);
  auto digits = static_cast<uint32_t>(s);
  const double fraction = s - digits;
  // Near a half (a true tie included) only the exact digits can tell.
  if (std::fabs(fraction - 0.5) < HALF_MARGIN) return to_chars_text(at, v);
  if (fraction > 0.5 && ++digits == 1000000000) {
    digits = 100000000;
    ++x;
  }
  char d[9];
  extract_number_text_detail::put_digits(d + 9, digits);
  size_t n = 9;
  while (d[n - 1] == '0') --n;  // %g drops trailing zeros; d[0] is never one
  if (x < -4 || x >= 9) {
    *p++ = d[0];
    if (n > 1) {
      *p++ = '.';
      p = put_run(p, d + 1, n - 1);
    }
    *p++ = 'e';
    *p++ = x < 0 ? '-' : '+';
    return put_run(p, extract_number_text_detail::DIGIT_PAIRS.data() + 2 * std::abs(x), 2);
  }
  if (x >= 0) {
    const auto whole = static_cast<size_t>(x + 1);
    p = put_run(p, d, whole);
    if (n <= whole) return p;
    *p++ = '.';
    return put_run(p, d + whole, n - whole);
  }
  *p++ = '0';
  *p++ = '.';
  for (int z = x + 1; z < 0; ++z) *p++ = '0';
  return put_run(p, d, n);
}

// Every float bit pattern against an independent reference. Built without
// sanitizers: four billion conversions.
#include "framework/lsexp/sexp_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace lsexp {
namespace fixed_sweep_test {

int32_t reference(float f) {
  if (std::isnan(f)) return 0;
  double d = static_cast<double>(f) * 65536.0;  // exact: 24 bits times a power of two
  if (d >= 4294967296.0) return INT32_MAX;
  if (d <= -4294967296.0) return INT32_MIN;
  if (std::fabs(d) < 0.5) return 0;  // most patterns: llround's answer without the call
  long long r = std::llround(d);
  return static_cast<int32_t>(std::clamp<long long>(r, INT32_MIN, INT32_MAX));
}

TEST(SexpFixedSweep, AllFloatBitPatterns) {
  const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  const uint64_t total = 1ull << 32;
  std::atomic<uint64_t> mismatches{0};
  std::atomic<uint64_t> first_bad{~0ull};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      uint64_t bad = 0;
      for (uint64_t b = t; b < total; b += threads) {
        auto bits = static_cast<uint32_t>(b);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (sexp_float_to_fixed(f) != reference(f)) {
          ++bad;
          uint64_t cur = first_bad.load();
          while (b < cur && !first_bad.compare_exchange_weak(cur, b)) {
          }
        }
      }
      mismatches += bad;
    });
  }
  for (std::thread& th : pool) th.join();
  EXPECT_EQ(mismatches.load(), 0u) << "first mismatching bits 0x" << std::hex << first_bad.load();
}

}  // namespace fixed_sweep_test
}  // namespace lsexp

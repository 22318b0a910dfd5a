// Shared by the cook reader tests: building and comparing motion curves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "src/packs/pack_records.h"

inline MotionCurve curve(uint32_t kind, std::vector<int16_t> t, std::vector<float> v) {
  MotionCurve c;
  c.kind = kind;
  c.times = std::move(t);
  c.values = std::move(v);
  c.present = 1;
  return c;
}

inline void expect_curve(const MotionCurve& a, const MotionCurve& b) {
  EXPECT_EQ(a.present, b.present);
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.times, b.times);
  EXPECT_EQ(a.values, b.values);
}

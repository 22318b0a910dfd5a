// The fixed-point to float conversions the battle view, the cameras and the
// camouflage share.
#pragma once
#include <cmath>
#include <cstdint>

#include "src/world/fixed_math.h"

namespace battle_view_math {

inline constexpr float kFixedToFloat = 1.52587890625e-05f;  // 2^-16
inline constexpr float kAngleToRadians = 1.4629181e-09f;    // (pi / 2) / 2^30

inline float fixed(Fixed v) { return static_cast<float>(v) * kFixedToFloat; }
// An angle read as signed: -pi..pi.
inline float radians(Angle a) { return static_cast<float>(static_cast<int32_t>(a)) * kAngleToRadians; }

inline void put(float out[3], const FixedVec3& v) {
  out[0] = fixed(v.x);
  out[1] = fixed(v.y);
  out[2] = fixed(v.z);
}

// Float to 16.16 where presentation feeds the simulation's tests: nearest,
// halves away from zero, saturated to 32 bits, NaN 0.
inline Fixed to_fixed(float v) {
  if (std::isnan(v)) return 0;
  const double s = std::round(static_cast<double>(v) * 65536.0);
  if (s >= 2147483647.0) return 2147483647;
  if (s <= -2147483648.0) return -2147483647 - 1;
  return static_cast<Fixed>(s);
}

}  // namespace battle_view_math

// Small integer helpers the motion files share.
#pragma once
#include <algorithm>
#include <cstdint>

#include "src/world/fixed_math.h"
#include "src/world/wrap_math.h"

namespace motion {

using ::wrap_add;
using ::wrap_sub;
inline Fixed clamp_one(int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, -kFixedOne, kFixedOne)); }
inline int32_t as_signed(Angle a) { return static_cast<int32_t>(a); }
inline Fixed magnitude(Fixed v) { return v < 0 ? static_cast<Fixed>(0u - static_cast<uint32_t>(v)) : v; }
// v * k / 65,536 truncated toward zero.
inline Fixed scale_truncated(Fixed v, int32_t k) { return static_cast<Fixed>(int64_t{v} * k / 65536); }
// (0, 0, forward) turned by heading, its x and z into vel.
inline void set_ground_vel(FixedVec3& vel, Fixed forward, Angle heading) {
  FixedVec3 v;
  sim_rotate_y(v, FixedVec3{0, 0, forward}, heading);
  vel.x = v.x;
  vel.z = v.z;
}

}  // namespace motion

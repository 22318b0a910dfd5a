#include "src/battle/stage_scene.h"

#include <cmath>

int32_t scene_stage_zone(int32_t selector, float x, float y, float z) {
  const int32_t kind = selector / 2;
  if (kind == 2) {
    if (-92.0f < x && x < 60.5f && std::fabs(z) < 32.0f) return y < 12.0f ? 1 : y < 23.0f ? 2 : 3;
    return x < -142.0f ? 4 : 0;
  }
  if (kind == 1) {
    const float dx = x - 30.522f, dz = -59.5941f - z;
    if (std::sqrt(dx * dx + dz * dz) < 39.295f) return y < -25.0f ? 2 : y < -0.5f ? 0 : 1;
    return y > -2.5f ? 1 : y > -40.0f ? 3 : 4;
  }
  return 0;
}

#include "src/battle/battle_view.h"

ModelPose::ModelPose() {
  for (Mat4f& m : slots) m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  for (Mat4f& m : mounts) m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  for (Mat4f& m : blocks) m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
}

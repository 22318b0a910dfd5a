#include "src/battle/battle_view.h"

#include "src/world/world.h"

ModelPose::ModelPose() {
  for (Mat4f& m : slots) m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  for (Mat4f& m : mounts) m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  for (Mat4f& m : blocks) m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
}

namespace {

constexpr float kFixedToFloat = 1.52587890625e-05f;  // 2^-16
constexpr float kAngleToRadians = 1.4629181e-09f;    // (pi / 2) / 2^30

float lerp(float a, float b, float t) { return a + (b - a) * t; }

void take_fighter(FighterView& v, const Fighter& f) {
  v.active = f.active == 1;
  v.position[0] = static_cast<float>(f.pos.x) * kFixedToFloat;
  v.position[1] = static_cast<float>(f.pos.y) * kFixedToFloat;
  v.position[2] = static_cast<float>(f.pos.z) * kFixedToFloat;
  v.yaw = static_cast<float>(static_cast<int32_t>(f.heading)) * kAngleToRadians;
}

}  // namespace

void BattleView::update(const World&, const World& world) {
  previous = current;
  current.camera.eye[0] = static_cast<float>(world.camera.pos.x) * kFixedToFloat;
  current.camera.eye[1] = static_cast<float>(world.camera.pos.y) * kFixedToFloat;
  current.camera.eye[2] = static_cast<float>(world.camera.pos.z) * kFixedToFloat;
  for (int i = 0; i < kFighterCount; ++i) take_fighter(current.fighters[i], world.fighters[i]);
}

CameraView battle_view_camera(const BattleView& view, float alpha) {
  CameraView c = view.current.camera;
  for (int k = 0; k < 3; ++k) c.eye[k] = lerp(view.previous.camera.eye[k], view.current.camera.eye[k], alpha);
  return c;
}

FighterView battle_view_fighter(const BattleView& view, int32_t fighter, float alpha) {
  if (fighter < 0 || fighter >= kFighterCount) return FighterView{};
  const FighterView& prev = view.previous.fighters[fighter];
  FighterView f = view.current.fighters[fighter];
  if (!prev.active) return f;
  for (int k = 0; k < 3; ++k) f.position[k] = lerp(prev.position[k], f.position[k], alpha);
  return f;
}

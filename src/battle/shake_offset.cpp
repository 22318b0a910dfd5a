// The HUD's measure of camera shake: how far shake and tilt move a fighter's
// focus point on the screen, projected through the simulation's integer
// look-at bases so that it agrees with the camera the simulation built.
#include <algorithm>
#include <cstdint>

#include "src/battle/battle_camera.h"
#include "src/battle/battle_view_internal.h"
#include "src/world/world.h"

namespace {

constexpr Fixed kNearestDepth = 6555;           // 0.1: a point this close or behind gives no offset
constexpr float kHorizontalScale = 1.5946807f;  // the default view's horizontal projection scale
constexpr float kVerticalScale = 2.0503037f;    // 1 / tan(26 degrees), of the default 52-degree view

// A 64-bit product sum back to 16.16: halves away from zero, saturated.
Fixed round_sum(int64_t v) {
  const int64_t r = v >= 0 ? (v + 0x8000) >> 16 : -((0x8000 - v) >> 16);
  return static_cast<Fixed>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

Fixed add32(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
Fixed sub32(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

struct ViewPoint {
  Fixed x, y, z;
};

ViewPoint project(const int32_t b[12], const FixedVec3& p) {
  auto column = [&](int c) {
    return round_sum(int64_t{b[c]} * p.x + int64_t{b[3 + c]} * p.y + int64_t{b[6 + c]} * p.z);
  };
  return {add32(column(0), b[9]), add32(column(1), b[10]), add32(column(2), b[11])};
}

}  // namespace

void battle_shake_screen_offset(const World& w, int32_t a, float factor, float out[2]) {
  out[0] = out[1] = 0.0f;
  const float weight = factor < 0.0f ? 1.0f : 1.0f - std::min(1.0f, factor);
  if (!(weight > 0.0f) || a < 0 || a >= kFighterCount || !w.battle_data) return;
  const Fighter& f = w.fighters[a];
  const BattleSlot& slot = w.battle_state.slots[a];
  if (f.active != 1 || f.seat == -1) return;
  if (slot.scene != 0 && !(slot.scene == 7 && slot.scene_phase == 0)) return;
  const FighterCamera& c = f.camera;
  const FixedVec3& s = c.camera_shake;
  if (s.x == 0 && s.y == 0 && s.z == 0 && c.camera_up.x == 0 && c.camera_up.y == kFixedOne && c.camera_up.z == 0)
    return;
  const int32_t eye[3] = {c.camera_eye.x, c.camera_eye.y, c.camera_eye.z};
  const int32_t target[3] = {c.camera_target.x, c.camera_target.y, c.camera_target.z};
  const int32_t up[3] = {c.camera_up.x, c.camera_up.y, c.camera_up.z};
  const int32_t steady_target[3] = {sub32(target[0], s.x), sub32(target[1], s.y), sub32(target[2], s.z)};
  const int32_t steady_up[3] = {0, kFixedOne, 0};
  int32_t shaken[12], steady[12];
  sim_fixed_basis(shaken, eye, target, up);
  sim_fixed_basis(steady, eye, steady_target, steady_up);
  // The focus point is the fighter's aim point, where its sight sits.
  const ViewPoint p1 = project(shaken, f.aim_point), p2 = project(steady, f.aim_point);
  if (p1.z < kNearestDepth || p2.z < kNearestDepth) return;
  constexpr float k = battle_view_math::kFixedToFloat;
  const float x1 = p1.x * k, y1 = p1.y * k, z1 = p1.z * k, x2 = p2.x * k, y2 = p2.y * k, z2 = p2.z * k;
  out[0] = weight * ((x2 / z2 - x1 / z1) * kHorizontalScale);
  out[1] = weight * ((y2 / z2 - y1 / z1) * kVerticalScale);
}

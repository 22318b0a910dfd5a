/*
 * Answers two read-only questions about a fight: whether a fighter's machine is hidden for its own
 * cockpit view, and which numbered zone of a stage holds a point. Both view tests go through
 * may_hide first, which checks the index before the fighter and slot arrays are read, and then
 * look at the fighter's camera.
 */
#include "src/battle/scene_queries.h"

#include <cmath>

#include "src/world/motion/camera.h"
#include "src/world/world.h"

namespace {

constexpr int32_t kSlotFighting = 0;
constexpr int32_t kSlotWatch = 7;  // the player's machine destroyed: watch a fighter

// The first reasons a fighter's machine is never hidden.
bool may_hide(const World& w, int32_t a) {
  if (a < 0 || a >= kFighterCount || !w.battle_data) return false;
  const Fighter& f = w.fighters[a];
  return f.active == 1 && f.seat != -1 && battle_slot_fighting_or_watch_start(w.battle_state.slots[a]);
}

}  // namespace

bool battle_slot_fighting_or_watch_start(const BattleSlot& s) {
  // The slot's scene phase is its hold value: 0 while a state begins.
  return s.scene == kSlotFighting || (s.scene == kSlotWatch && s.scene_phase == 0);
}

bool battle_fighter_view_flag(const World& w, int32_t a, int32_t choice) {
  if (!may_hide(w, a) || w.battle_phase == 3 || w.battle_phase == 5) return false;
  if (w.battle_phase == 2) return choice == 0;
  // Both limits are strict: a blend of 30 on the cockpit camera, or of 10 on the way to it, does
  // not hide the machine.
  const FighterCamera& c = w.fighters[a].camera;
  return (c.camera_type == kCameraCockpit && c.camera_blend > 30) ||
         (c.camera_next == kCameraCockpit && c.camera_blend < 10);
}

bool battle_fighter_view_flag_fx(const World& w, int32_t a) {
  if (!may_hide(w, a) || w.battle_phase == 2) return false;
  const FighterCamera& c = w.fighters[a].camera;
  return c.camera_type == kCameraCockpit || c.camera_next == kCameraCockpit;
}

// Selector 5 halves to kind 2; there the point (0, 15, 0) lies inside the box, and its height
// between 12 and 23 gives zone 2.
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

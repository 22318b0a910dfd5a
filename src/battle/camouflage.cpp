#include "src/battle/camouflage.h"

#include "src/battle/battle_view.h"
#include "src/battle/battle_view_internal.h"
#include "src/world/world.h"

namespace {

// How far up the camouflage's sweep stands for a state and its timer n
// (steps): rising while it fades in, falling while it fades out.
float camo_lift(int32_t state, float n) {
  switch (state) {
    case 1:
    case 2:
      return 10.0f - 10.0f * n / 60.0f;
    case 3:
    case 4:
      return 10.0f;
    case 5:
    case 6:
      return 10.0f * n / 60.0f;
    case 7:
    case 8:
      return 10.0f * n / 20.0f;
    default:
      return 0.0f;
  }
}

}  // namespace

void scene_fighter_camo_view(const World& w, const Fighter& f, FighterView& v) {
  const FighterCamo& c = f.camo;
  v.camo_state = c.camo_state;
  v.camo_timer = battle_view_math::fixed(c.camo_timer);
  // The camouflage centres on the fighter's target point, the body's centre.
  const FixedVec3& p = f.combat.target_point;
  battle_view_math::put(v.camo_point, p);
  v.camo_point[1] += camo_lift(c.camo_state, v.camo_timer);
  v.camo_size = 5.0f;
  v.camo_alpha = -1.0f;
  const bool retired = f.slot >= 0 && f.slot < kFighterCount && w.battle_state.slots[f.slot].parked;
  if (!f.active || retired) return;
  if ((w.vs.enabled & 1) || f.seat == -1)
    v.camo_alpha = 0.25f;
  else
    v.camo_alpha = static_cast<float>(c.camo_spare) / 100.0f;  // the device's percentage
}

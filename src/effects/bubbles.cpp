/*
 * Fades a column of bubbles in and out for each fighter and emits it as model draw entries. The
 * tracking call records each fighter's anchor, turn and size per world step, keeping the step
 * before so that drawing can blend between the two. The effects update moves each column's opacity
 * and hands the visible ones a copy of one shared animation state. Drawing only reads these
 * columns, so it can run for several views without advancing anything.
 */
#include "src/effects/bubbles.h"

#include "src/battle/draw_lists.h"
#include "src/effects/effects_system.h"
#include "src/effects/fx_geometry.h"
#include "src/world/queries.h"
#include "src/world/world.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr Fixed kDeep = 0xA0000;  // 10.0

bool dev_bubbles() {
  static const bool set = fx_env("KESTRELGRIND_DEV_BUBBLE") != nullptr;
  return set;
}

// The World keeps no water depth of its machines, so only the test switch
// puts a machine under water.
Fixed depth_of(const Fighter&) { return 0; }

// The point the column rises from: the machine's position.
const FixedVec3& anchor_of(const Fighter& f) { return f.pos; }

}  // namespace

void fx_track_fighter_positions(EffectsSystem& fx, const World& w) {
  for (int i = 0; i < kFighterCount; ++i) {
    const Fighter& f = w.fighters[i];
    FxBubble& b = fx.bubbles.columns[i];
    // Must come before current is overwritten, or both ends of the blend in fx_draw_bubbles would
    // be the same point.
    b.previous = b.current;
    if (f.active == 1)
      fx_fixed_to_float(&b.current, anchor_of(f));
    else
      b.current = {0, 0, 0};
    b.turn = -fx_yaw_to_radians(static_cast<int32_t>(f.heading));
    // The radius is fixed point with 16 fraction bits: 0x18000 is 1.5 and gives a size of 4.8.
    b.size = static_cast<float>(f.radius) * (1.0f / 65536.0f) * 3.2f;
  }
}

void fx_step_bubbles(EffectsSystem& fx, const World& w) {
  if (!w.battle_data) return;
  FxBubbles& all = fx.bubbles;
  bool any = false;
  for (int i = 0; i < kFighterCount; ++i) {
    const Fighter& f = w.fighters[i];
    FxBubble& b = all.columns[i];
    // Cleared up front, so a fighter skipped below is not drawn. Its alpha is left as it was, and
    // the fade goes on from there later.
    b.visible = 0;
    if (!f.active) continue;
    // An out-of-range slot falls back to the fighter's own index, which keeps the lookups below
    // within bounds.
    const int32_t slot = f.slot >= 0 && f.slot < kFighterCount ? f.slot : i;
    if (w.battle_state.slots[slot].scene != 0 && (f.seat != -1 || world_rumble_entrant_view(w, slot).ticket.role == 2))
      continue;
    const bool deep = depth_of(f) > kDeep || dev_bubbles();
    // Fading in takes about 20 updates to reach 0.3, fading out about 10. A fighter without
    // durability fades out even when deep.
    const float delta = deep && f.combat.durability > 0 ? 0.015f : -0.03f;
    const float a = b.alpha + delta;
    if (a < 0.0f) {
      b.alpha = 0.0f;
    } else if (a > 0.3f) {
      b.alpha = 0.3f;
      b.visible = 1;
    } else {
      b.alpha = a;
      b.visible = a > 0.0f;
    }
    if (!b.visible) continue;
    // Copied before the shared state advances below, so all columns visible in this update show
    // the same phase.
    b.phase[0] = all.phase[0];
    b.phase[1] = all.phase[1];
    b.scroll = all.scroll;
    any = true;
  }
  // With no column visible the shared animation stands still.
  if (!any) return;
  all.phase[0] += 0.02f;
  if (all.phase[0] > kTwoPi) all.phase[0] -= kTwoPi;
  all.phase[1] -= 0.01f;
  if (all.phase[1] < 0.0f) all.phase[1] += 1.0f;
  all.scroll -= 0.03f;
  // The scroll falls from 1 to -1 and then jumps back to 1.
  if (all.scroll < -1.0f) all.scroll = 1.0f;
}

void fx_draw_bubbles(EffectsSystem& fx, float alpha, const Mat4& view, std::vector<DrawListEntry>& items) {
  for (const FxBubble& b : fx.bubbles.columns) {
    if (!b.visible) continue;
    // The parameter alpha is the blend between two world steps: 0 gives the previous anchor, 1 the
    // current one. The opacity is b.alpha.
    const Vec3 p = {b.previous.x + (b.current.x - b.previous.x) * alpha,
                    b.previous.y + (b.current.y - b.previous.y) * alpha,
                    b.previous.z + (b.current.z - b.previous.z) * alpha};
    const Mat4 m =
        scene_mat4_product(scene_mat4_product(mat4_translation(p.x, p.y, p.z), mat4_rotation_y(b.phase[0] + b.turn)),
                           mat4_scaling(b.size, b.size, b.size));
    // One model may add several entries, or none. Remembering the old size limits the loop to this
    // column's entries and leaves those of other effects alone.
    const size_t from = items.size();
    fx_emit_model_by_id(fx, 1051, m, 9, 0x100020u, 0x64FFFFFFu, view, items);
    for (size_t e = from; e < items.size(); ++e) {
      items[e].extra[5] = b.alpha;
      items[e].extra[6] = b.phase[1];
      items[e].extra[7] = b.scroll;
    }
  }
}

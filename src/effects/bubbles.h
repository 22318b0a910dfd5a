// Bubbles: a column of bubbles rising from each machine that is deep under
// water while it still has durability. The anchors follow the machines at
// the world rate; the columns fade and their shared animation advances once
// per effects update. KESTRELGRIND_DEV_BUBBLE (read once a run) forces the
// depth condition on.
#pragma once
#include <cstdint>
#include <vector>

#include "src/render/mat4.h"

struct EffectsSystem;
struct World;
struct DrawListEntry;

struct FxBubble {
  Vec3 current = {};   // the anchor after the last world step, (0, 0, 0) when out
  Vec3 previous = {};  // one world step earlier
  float turn = 0;      // minus the fighter's yaw, radians
  float size = 0;      // the fighter's radius x 3.2
  float alpha = 0;     // 0..0.3
  uint8_t visible = 0;
  float phase[2] = {};  // the shared phase pair when visible
  float scroll = 0;     // the shared scroll when visible
};

// After every world step.
void fx_track_fighter_positions(EffectsSystem& fx, const World& world);
// Once per effects update.
void fx_step_bubbles(EffectsSystem& fx, const World& world);
// Once per view with the raw frame alpha.
void fx_draw_bubbles(EffectsSystem& fx, float alpha, const Mat4& view, std::vector<DrawListEntry>& items);

/*
 * Places a pulsing glow and a trail at up to four hit points of each fighter on lit stages. The
 * step first marks a fighter's glows inactive, then either places them from the pose or ends their
 * trails. The draw later reads the stored matrices, blends the previous and current positions and
 * emits the active glows. Trail slots stay in the LampGlow records from one update to the next.
 */
#include "src/effects/lamps.h"

#include <type_traits>

#include "src/battle/draw_lists.h"
#include "src/battle/scene_queries.h"
#include "src/effects/effects_system.h"
#include "src/effects/fx_geometry.h"
#include "src/world/world.h"

namespace {

constexpr int kLamps = 4;

// Stage 2 and the odd (night) stages have lamps.
bool lit_stage(int32_t stage) { return stage == 2 || (stage > 0 && (stage & 1) == 1); }

void lamps_off(EffectsSystem& fx, FighterFx& ff) {
  for (LampGlow& l : ff.lamps) {
    if (l.trail >= 0) fx_trail_end(fx, l.trail);
    // Forgetting the slot makes the next place_lamps start a new trail.
    l.trail = -1;
    l.active = 0;
  }
}

// The node frame an attachment point follows, or null past the pose's table.
const FixedXform* node_frame(const Fighter& f, int32_t part, int32_t node) {
  constexpr int32_t kParts = std::extent_v<decltype(FighterPose::node_frames), 0>;
  constexpr int32_t kNodes = std::extent_v<decltype(FighterPose::node_frames), 1>;
  if (part < 0 || part >= kParts || node < 0 || node >= kNodes) return nullptr;
  return &f.pose.node_frames[part][node];
}

void place_lamps(EffectsSystem& fx, const Fighter& f, int32_t i) {
  FighterFx& ff = fx.fighter_fx[i];
  // A World restored from a fight record may hold any class.
  const int32_t b = f.body_class >= 0 && f.body_class <= 6 ? f.body_class : 0;
  for (int j = 0; j < kLamps; ++j) {
    const HitPoint& p = f.pose.hit_points[j];
    if (p.kind < 0) continue;
    const FixedXform* frame = node_frame(f, p.block, p.slot);
    if (!frame) continue;
    LampGlow& l = ff.lamps[j];
    Vec3 head;
    fx_fixed_to_float(&head, p.pos);
    if (l.trail < 0) {
      // The first update just starts the trail; the glow follows from the next one, and a negative
      // slot means another try then. The last argument differs per lamp: fighter 1, lamp 2 gives
      // -2 - 4 - 2 = -8.
      l.trail = fx_trail_start(fx, head, 4, -2 - 4 * i - j);
      continue;
    }
    fx_trail_push_styled(fx, l.trail, head, -1, 2, 0xFFFF0000u, 0.5f, 0.0f, 150.0f, 0.0f);
    l.colour = fx_lamp_colour(f.motion_steps);
    // Two entries for each body class, the column picking one: class 6 with column 1 reads entry
    // 13.
    l.model = fx.table.lamp_glow_models[2 * b + (fx.table.lamp_glow_columns[j] & 1)];
    const Mat4 n = fx_matrix_flip_z(fx_fixed_matrix_to_float(*frame));
    // A first placement is its own previous, so the draw does not slide the glow in from the
    // identity matrix.
    l.previous = l.has_previous ? l.current : n;
    l.current = n;
    l.active = 1;
    l.has_previous = 1;
  }
}

}  // namespace

uint32_t fx_lamp_colour(int32_t step_counter) {
  int32_t t = step_counter % 60;
  if (t < 0) t += 60;
  // A triangle wave with its peak at step 30: step 45 gives 15, then 15 / 60 x 255 = 63.75, cut to
  // alpha 63.
  const int32_t f = t <= 30 ? t : 60 - t;
  return (static_cast<uint32_t>(static_cast<float>(f) / 60.0f * 255.0f) << 24) | 0xFFFFFFu;
}

void fx_step_lamps(EffectsSystem& fx, const World& w) {
  if (!lit_stage(fx.stage)) {
    for (FighterFx& ff : fx.fighter_fx)
      for (LampGlow& l : ff.lamps) l.active = 0;
    return;
  }
  for (int32_t i = 0; i < kFighterCount; ++i) {
    FighterFx& ff = fx.fighter_fx[i];
    for (LampGlow& l : ff.lamps) l.active = 0;
    const Fighter& f = w.fighters[i];
    if (!w.battle_data || !f.active) continue;
    bool on = true;
    if (fx.stage == 2) {
      const float k = 1.0f / 65536.0f;
      const int32_t zone = scene_stage_zone(fx.stage, static_cast<float>(f.pos.x) * k, static_cast<float>(f.pos.y) * k,
                                            static_cast<float>(f.pos.z) * k);
      on = zone >= 2 && zone <= 4;
    }
    if (on && (f.state == 10 || (f.seat != -1 && fx.viewed_fighter == 0) || battle_fighter_view_flag_fx(w, i)))
      on = false;
    if (on)
      place_lamps(fx, f, i);
    else
      lamps_off(fx, ff);
  }
}

void fx_draw_lamps(EffectsSystem& fx, float c, const Mat4& view, std::vector<DrawListEntry>& items) {
  for (const FighterFx& ff : fx.fighter_fx) {
    for (const LampGlow& l : ff.lamps) {
      if (!l.active) continue;
      Mat4 m = l.current;
      // Just the translation is blended; the rotation is the current one.
      for (int k = 12; k < 15; ++k) m.m[k] = l.previous.m[k] + (l.current.m[k] - l.previous.m[k]) * c;
      fx_emit_model_by_id(fx, l.model, m, 8, 0x2000020u, l.colour, view, items);
    }
  }
}

void fx_trail_push_styled(EffectsSystem& fx, int32_t trail, const Vec3& head, int32_t texture, int32_t kind,
                          uint32_t colour, float head_width, float tail_width, float head_alpha, float tail_alpha) {
  if (trail < 0 || trail >= kFxTrails) return;
  FxTrail& t = fx.trails[trail];
  fx_trail_push(fx, trail, head);
  t.kind = kind;
  if (kind == 2) t.colour = colour;
  t.texture = texture;
  t.head_width = head_width;
  t.tail_width = tail_width;
  t.head_alpha = head_alpha;
  t.tail_alpha = tail_alpha;
}

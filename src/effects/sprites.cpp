/*
 * Runs short-lived textured quads through a fixed array of slots. A spawn fills the first free
 * slot, each step applies the motion or fade of the sprite's kind and advances its frame, and the
 * draw places it between its last two positions. Two flags divide the work: `live` marks a slot as
 * taken and still stepped, `visible` marks what the last step left to draw, so the final frame is
 * still drawn after `live` has dropped. The kind is range-checked only at spawn; step and draw
 * index the table with it directly.
 */
#include "src/effects/sprites.h"

#include <cmath>
#include <numbers>

#include "src/battle/draw_lists.h"
#include "src/effects/effect_assets.h"
#include "src/effects/effects_system.h"
#include "src/effects/fx_geometry.h"

namespace {

// Kinds the table never names are zero-filled: a frame count of 0 or less
// counts as one frame where the step divides by it.
float frame_divisor(const SpriteKind& k) { return k.frames > 0 ? static_cast<float>(k.frames) : 1.0f; }

Vec3 translation(const Mat4& m) { return {m.m[12], m.m[13], m.m[14]}; }

// The phase is shared by all sprites of this kind, so two live ones advance it twice a step.
// Wrapping at pi keeps the sine from going negative: the scale moves between 1.0 and 1.5 and
// replaces the spawn scale.
void step_pulse(EffectsSystem& fx, FxSprite& s) {
  s.scale = std::sin(fx.sprite_phase) * 0.5f + 1.0f;
  // Flips the top alpha bit, so alpha alternates between 0xFF and 0x7F.
  s.colour ^= 0x80000000u;
  fx.sprite_phase += 0.2f;
  if (fx.sprite_phase > std::numbers::pi_v<float>) fx.sprite_phase -= std::numbers::pi_v<float>;
}

void step_puff(FxSprite& s, const SpriteKind& k) {
  const float r1 = static_cast<float>(effects_random(s.random));
  const float r2 = static_cast<float>(effects_random(s.random));
  const float x = r1 / 32767.0f * 0.12f - 0.06f;
  const float z = r2 / 32767.0f * 0.12f - 0.06f;
  const float frames = frame_divisor(k);
  const float g = static_cast<float>(s.frame) / (frames * 2.0f) + 1.0f;
  Mat4 scaling, move, moved, next;
  mat4_scaling(&scaling, g, g, g);
  mat4_translation(&move, x, 0.12f, z);
  mat4_mul(&moved, move, s.current);
  mat4_mul(&next, scaling, moved);
  // The draw reads only this matrix's translation; the drawn size comes from s.scale.
  s.current = next;
  // Alpha falls from 0x70, which is 112: frame 10 of 20 gives a fall of 56 and leaves 56.
  const uint32_t fall = static_cast<uint32_t>(static_cast<int32_t>(static_cast<float>(s.frame) / frames * 112.0f));
  s.colour = 0x70FFFFFFu - (fall << 24);
}

void step_fade(FxSprite& s, const SpriteKind& k) {
  // 17 x 15 is 255, so the fade joins full alpha without a jump: 14 frames left give 238, one left
  // gives 17.
  if (s.frame > k.frames - 15)
    s.colour = (static_cast<uint32_t>(17 * (k.frames - s.frame)) << 24) | 0x00FFFFFFu;
  else
    s.colour = 0xFFFFFFFFu;
}

}  // namespace

FxHandle fx_start_effect_set(EffectsSystem& fx, int32_t set, const Vec3& position, const Vec3& target, float scale) {
  const FxHandle handle = fx_pool_start_set(fx.pool, set, position, target);
  if (set >= 0 && static_cast<size_t>(set) < fx.table.effect_sets.size())
    for (int32_t kind : fx.table.effect_sets[static_cast<size_t>(set)].sprites)
      fx_spawn_sprite(fx, kind, scale, position);
  return handle;
}

void fx_spawn_sprite(EffectsSystem& fx, int32_t kind, float scale, const Vec3& position) {
  if (kind < 0 || static_cast<size_t>(kind) >= fx.table.sprite_kinds.size()) return;
  for (FxSprite& s : fx.sprites) {
    if (s.live != 0) continue;
    s.live = 1;
    s.kind = kind;
    s.frame = 0;
    s.shown_frame = 0;
    // The slot's former sprite may still be marked for drawing; the new one stays hidden until its
    // first step.
    s.visible = 0;
    s.scale = scale;
    s.colour = 0xFFFFFFFFu;
    mat4_translation(&s.current, position.x, position.y, position.z);
    s.previous = s.current;
    const uint32_t r1 = static_cast<uint32_t>(effects_random(fx.random));
    const uint32_t r2 = static_cast<uint32_t>(effects_random(fx.random));
    // Seeds the sprite's own random sequence, so later puff steps draw nothing from fx.random.
    s.random = (r1 << 15) ^ r2;
    return;
  }
}

void fx_step_sprites(EffectsSystem& fx) {
  for (FxSprite& s : fx.sprites) {
    s.visible = 0;
    if (s.live != 1) continue;
    const SpriteKind& k = fx.table.sprite_kinds[static_cast<size_t>(s.kind)];
    s.previous = s.current;
    switch (s.kind) {
      case 2:
        step_pulse(fx, s);
        break;
      case 1:
        step_puff(s, k);
        break;
      case 0:
        step_fade(s, k);
        break;
      default:
        break;
    }
    s.visible = k.model != -1 ? 1 : 0;
    s.shown_frame = s.frame;
    s.frame += k.step;
    // With 3 frames and a step of 1, frames 0, 1 and 2 are shown; the third step frees the slot
    // but leaves it visible until the next step.
    if (s.frame >= k.frames) s.live = 0;
  }
}

void fx_draw_sprites(EffectsSystem& fx, float factor, const Mat4& view, const Vec3& eye,
                     std::vector<DrawListEntry>& items) {
  for (const FxSprite& s : fx.sprites) {
    if (s.visible != 1) continue;
    const SpriteKind& k = fx.table.sprite_kinds[static_cast<size_t>(s.kind)];
    const Vec3 a = translation(s.previous), b = translation(s.current);
    const Vec3 p = {a.x + factor * (b.x - a.x), a.y + factor * (b.y - a.y), a.z + factor * (b.z - a.z)};
    const int32_t texture = s.shown_frame + k.model;
    Mat4 scaling;
    mat4_scaling(&scaling, s.scale, s.scale, s.scale);
    Mat4 m;
    if (k.no_billboard) {
      fx_facing_matrix(&m, p, eye, 0.0f, 0.0f, 0.0f);
      // Without this flag the sprite's scale has no effect on this path.
      if (k.scale_from_kind) {
        const Mat4 facing = m;
        mat4_mul(&m, scaling, facing);
      }
      fx_emit_quad_model(fx, texture, m, k.flags, s.colour, 9, view, items);
    } else {
      Mat4 move;
      mat4_translation(&move, p.x, p.y, p.z);
      mat4_mul(&m, scaling, move);
      fx_emit_facing_quad(fx, texture, m, k.flags, s.colour, 9, view, eye, items);
    }
  }
  for (int32_t i = 0; i < fx.impact_mark_count && i < kFxImpactMarks; ++i) {
    const FxImpactMark& mark = fx.impact_marks[i];
    fx_emit_quad_model(fx, mark.variant != 0 ? 260 : 219, mark.matrix, 0x10400u, 0xFFFFFFFFu, 8, view, items);
  }
}

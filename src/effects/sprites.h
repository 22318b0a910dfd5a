// Effect sprites: short flip-book sprites (sparks, puffs, pulsing glows) in
// the system's 128 slots, stepped at the effects rate and drawn as textured
// quads, and the start of a whole effect set (its emitters and its sprites).
// The sprite pass also draws the ring of impact marks.
#pragma once
#include <cstdint>
#include <vector>

#include "src/effects/emitter_pool.h"
#include "src/render/mat4.h"

struct EffectsSystem;
struct DrawListEntry;

// Starts the set's emitters and spawns its sprite kinds at `position`;
// returns the pool's last started emitter, or the pool's none handle.
FxHandle fx_start_effect_set(EffectsSystem& fx, int32_t set, const Vec3& position, const Vec3& target, float scale);
// A sprite of `kind` at `position`: the first free slot; nothing for an
// unknown kind or when all 128 slots are live.
void fx_spawn_sprite(EffectsSystem& fx, int32_t kind, float scale, const Vec3& position);
// One effects update of every sprite.
void fx_step_sprites(EffectsSystem& fx);
// The sprites visible after the last step, interpolated by `factor`, then
// every impact mark.
void fx_draw_sprites(EffectsSystem& fx, float factor, const Mat4& view, const Vec3& eye,
                     std::vector<DrawListEntry>& items);

// Decals and debris, two fixed rings of the effects system. Decals are
// ground marks that play a 30-frame animated model while they fade, stamped
// by impacts that ask for a scorch mark and by the KESTRELGRIND_DEV_DECAL
// test switch ("period,distance"); debris are pieces of machine parts that
// fly off under gravity for 20 effects updates.
#pragma once
#include <cstdint>
#include <vector>

#include "src/render/mat4.h"

struct EffectsSystem;
struct World;
struct DrawListEntry;

// Puts `matrix` into the first free decal for 30 updates; dropped when all
// 20 are in use.
void fx_add_decal(EffectsSystem& fx, const Mat4& matrix);
// Once per effects update: the test switch's stamp, then every decal ages.
void fx_step_decals(EffectsSystem& fx, const World& world);
void fx_draw_decals(EffectsSystem& fx, const Mat4& view, std::vector<DrawListEntry>& items);
// Once per effects update: each live piece moves two world steps and falls.
void fx_step_debris(EffectsSystem& fx);
// `factor` is the draw's clamped interpolation factor.
void fx_draw_debris(EffectsSystem& fx, float factor, const Mat4& view, std::vector<DrawListEntry>& items);

// The effects' loaded assets and their drawing: the asset load, sprites and
// the effect-set start's sprites, trails, the particle pass and the queued
// models.
//
// Least forms for now: fx_load_assets reads the effect table and loads no
// models or textures yet (so every draw here has nothing to draw), and the
// sprite, trail, particle-draw and queued-model passes do nothing. The
// modules of those passes grow here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/effects/emitter_pool.h"
#include "src/render/mat4.h"

struct EffectsSystem;
struct EffectsAssets;
struct FrameArena;
struct PackLibrary;
struct Renderer;
struct Scenery;
struct DrawListEntry;
struct SceneHud;
struct SlotModel;

// One camera-facing quad of the particle pass, as the renderer's instanced
// particle program reads it: twelve floats.
struct FxQuadInstance {
  float values[12] = {};
};
static_assert(sizeof(FxQuadInstance) == 48);

// Reads tables/effects.sexp from the core pack into fx.table, then loads the
// effect assets and sets assets.loaded. False with the table's message.
// The model sets, texture sets and special models are not loaded yet.
bool fx_load_assets(EffectsSystem& fx, PackLibrary& packs, Scenery& scenery, Renderer& renderer, std::string& error);
void fx_free_assets(EffectsAssets& assets);

// A sprite of `kind` at `point`, `scale` times its size. Does nothing yet.
void fx_spawn_sprite(EffectsSystem& fx, int32_t kind, float scale, const Vec3& point);
// The sprites' and trails' effects steps. Do nothing yet.
void fx_step_sprites(EffectsSystem& fx);
void fx_step_trails(EffectsSystem& fx);

// The draws of one view (arguments as fx_draw hands them). Do nothing yet.
void fx_draw_particles(const std::vector<FxBillboard>& billboards, float factor, const Mat4& view,
                       std::vector<FxQuadInstance>& quads);
void fx_draw_sprites(EffectsSystem& fx, float factor, const Mat4& view, const Vec3& eye,
                     std::vector<DrawListEntry>& items);
void fx_draw_trails(EffectsSystem& fx, Renderer& renderer, float factor, const Mat4& view, const Vec3& eye,
                    int32_t view_index, std::vector<DrawListEntry>& items);
void fx_draw_queued_models(EffectsSystem& fx, const Mat4& view, const Vec3& eye, std::vector<DrawListEntry>& items);
// The first-person record's models and glow sprites as list-11 entries,
// drawn with the glow quad model and its mesh; `aspect` widens the wide
// cockpit model. Does nothing yet.
void fx_draw_models(EffectsSystem& fx, const SceneHud& first_person, const SlotModel& glow_quad, int32_t glow_mesh,
                    float aspect, std::vector<DrawListEntry>& items);
// The particle pass's instanced draw of the quads. Does nothing yet.
void fx_emit_billboards(const std::vector<FxQuadInstance>& quads, int32_t texture, const Mat4& projection,
                        FrameArena& arena);

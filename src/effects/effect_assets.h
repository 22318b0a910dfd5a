// The effects' loaded assets: the seven effect model sets with their meshes
// and textures, the eight effect texture sets, the three fixed textures and
// prepared copies of the special models (the sprite quad, the camera-facing
// quad and the trail ribbon), and the three ways the effects draw a model
// into a view's scene items, each appended item stamped with the effect's
// colour.
//
// Everything is uploaded while the fight start has the fight's upload group
// selected; the fight end releases that group, so freeing the record calls
// no renderer operation.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "src/battle/texture_sets.h"
#include "src/packs/pack_records.h"
#include "src/render/mat4.h"

struct EffectsSystem;
struct PackLibrary;
struct Renderer;
struct Scenery;
struct DrawListEntry;
struct ModelEmitter;

struct EffectModelSet {
  ModelSet set;  // first_slot is the manifest row's base model id
  ModelMeshes meshes;
  int32_t texture_base = 0;  // first texture number of the set's texture set, 0 without one
};

struct FxModelId {
  int32_t model = 0;  // base id + model index
  int32_t set = 0;    // index into model_sets
  int32_t index = 0;  // model index inside the set
};

inline constexpr int kFxTrailViews = 4;
inline constexpr int kFxTrailSlots = 50;

struct EffectsAssets {
  std::vector<EffectModelSet> model_sets;  // in load order
  std::vector<FxModelId> model_ids;        // one entry per model of every set; the first match counts
  SlotModel quad_models[2];                // the sprite quad: copy 1 for additive flags
  SlotModel facing_quad;
  int32_t quad_mesh = -1;
  int32_t facing_mesh = -1;
  int32_t particle_texture = -1;  // texture number 400
  int32_t screen_texture_a = -1;  // 293
  int32_t screen_texture_b = -1;  // 320
  SlotModel trail_models[3];      // per trail kind; vertex lists empty
  std::array<std::array<int32_t, kFxTrailSlots>, kFxTrailViews> trail_meshes;
  std::vector<ModelVertex> trail_vertices;  // the ribbon template
  uint8_t loaded = 0;                       // set by a successful fx_load_assets
  EffectsAssets() {
    for (auto& view : trail_meshes) view.fill(-1);
  }
};

// Reads tables/effects.sexp from the core pack into fx.table, then loads the
// model sets (failing with the first one that has no manifest row or pack,
// can't be read or can't be uploaded), the texture sets (a missing one is
// reported on standard error and skipped), the fixed textures and the
// special models; sets assets.loaded. False with the error text; what was
// uploaded before a failure stays in the upload group.
bool fx_load_assets(EffectsSystem& fx, PackLibrary& packs, Scenery& scenery, Renderer& renderer, std::string& error);
// Frees every vector of the assets.
void fx_free_assets(EffectsAssets& assets);
// Moves `source` into `destination`, freeing the destination's storage first.
void fx_assets_reset(EffectsAssets& destination, EffectsAssets&& source);

// The prepared copies of the special models, from the loaded model as it is
// in its set. Each patches only what the model has: a model with fewer than
// four vertices keeps its coordinates past its last vertex unwritten.
void fx_prepare_quad_models(const SlotModel& model, SlotModel out[2]);
void fx_prepare_facing_quad(const SlotModel& model, SlotModel& out);
void fx_prepare_trail_models(const SlotModel& model, SlotModel out[3]);
// The two model patches the effects make to their sets' models 918 and 933;
// a model without sections is left as it is.
void fx_patch_set_models(EffectsAssets& assets);
// The first model_ids entry of `model`, or null.
const FxModelId* fx_find_model(const EffectsAssets& assets, int32_t model);

// The effect model `model` made ready for many emissions at one list and
// flags (scene_model_emitter_init); false for an unknown id. Its roots are
// mirrored in z by the caller.
bool fx_model_emitter(const EffectsSystem& fx, int32_t model, int32_t layer, uint32_t flags, ModelEmitter& out);
// Appends the effect model `model` at `matrix` (scene coordinates, mirrored
// in z here); nothing for an unknown id.
void fx_emit_model_by_id(EffectsSystem& fx, int32_t model, const Mat4& matrix, int32_t layer, uint32_t flags,
                         uint32_t colour, const Mat4& view, std::vector<DrawListEntry>& items);
// The sprite quad with picture `texture`: copy 1 when flags has 0x8000.
void fx_emit_quad_model(EffectsSystem& fx, int32_t texture, const Mat4& matrix, uint32_t flags, uint32_t colour,
                        int32_t layer, const Mat4& view, std::vector<DrawListEntry>& items);
// The facing quad at the matrix's translation turned towards `eye`, scaled
// by the matrix's diagonal.
void fx_emit_facing_quad(EffectsSystem& fx, int32_t texture, const Mat4& matrix, uint32_t flags, uint32_t colour,
                         int32_t layer, const Mat4& view, const Vec3& eye, std::vector<DrawListEntry>& items);

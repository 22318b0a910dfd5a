/*
 * Loads the models and textures the effects draw with, prepares altered copies of a few special
 * models, and appends models to a view's draw list. fx_load_assets drives the loading: model sets
 * go into model_sets, with model_ids mapping a model number to a set and an index, and later steps
 * find their source models through that map. The emit functions look up a model or prepared copy,
 * mirror its matrix in z and stamp the colour on the items they appended. A mesh id of -1 marks a
 * special quad that was not loaded, and its emit function then appends nothing.
 */
#include "src/effects/effect_assets.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "src/battle/draw_lists.h"
#include "src/battle/scenery.h"
#include "src/effects/effects_system.h"
#include "src/effects/fx_geometry.h"
#include "src/packs/pack_file.h"
#include "src/packs/pack_library.h"
#include "src/render/render.h"

namespace {

constexpr int32_t kModelSets[] = {194, 195, 197, 206, 214, 185, 216};
constexpr int32_t kTextureSets[] = {1566, 1573, 1567, 1572, 1574, 1583, 1556, 1590};

// The pointer leads into the set's own vector, so it is good only until model_sets changes;
// fx_load_assets asks for it after the last set is in.
SlotModel* find_slot_model(EffectsAssets& assets, int32_t model) {
  const FxModelId* id = fx_find_model(assets, model);
  if (!id) return nullptr;
  return &assets.model_sets[static_cast<size_t>(id->set)].set.models[static_cast<size_t>(id->index)];
}

// The emit calls take no colour, so callers note the list's size beforehand and colour what was
// added from there on.
void stamp(std::vector<DrawListEntry>& items, size_t from, uint32_t colour) {
  for (size_t i = from; i < items.size(); ++i) items[i].colour = colour;
}

int32_t upload(Renderer& renderer, const SlotModel& m) {
  return renderer.upload_mesh(scene_model_vertex_bytes(m.vertices), scene_model_index_bytes(m.indices));
}

bool load_model_set(EffectsSystem& fx, PackLibrary& packs, Scenery& scenery, Renderer& renderer, int32_t id,
                    std::string& error) {
  const auto row = scenery.manifest.find(id);
  if (row == scenery.manifest.end() || row->second.pack.empty()) {
    error = "the manifest has no pack for model set " + std::to_string(id);
    return false;
  }
  const std::string pack_name = row->second.pack;
  PackFile* pack = packs.get(pack_name, error);
  if (!pack) return false;
  // Built in a local and moved into the assets at the end, so a failed set leaves no entry in
  // model_ids or model_sets.
  EffectModelSet loaded;
  if (!pack->read_model_set(id, loaded.set, error)) {
    packs.drop(pack_name);
    return false;
  }
  loaded.set.first_slot = row->second.slot_a;
  const auto texture_row = scenery.manifest.find(row->second.texture_set);
  loaded.texture_base = texture_row == scenery.manifest.end() ? 0 : texture_row->second.slot_a;
  // The texture store borrows the pack for the upload alone; the pointer is cleared before the
  // pack is dropped, or it would be left pointing at a pack already given up.
  scenery.textures.pack = pack;
  const bool uploaded = scene_upload_model_set(renderer, scenery.textures, loaded.set, loaded.meshes);
  scenery.textures.pack = nullptr;
  packs.drop(pack_name);
  if (!uploaded) {
    error = "effects: model set " + std::to_string(id) + " could not be uploaded";
    return false;
  }
  EffectsAssets& a = fx.assets;
  // Taken before the push below, so it equals the position the set will get. With a first_slot of
  // 1000, model 16 of the set is listed as 1016.
  const int32_t set_index = static_cast<int32_t>(a.model_sets.size());
  for (size_t i = 0; i < loaded.set.models.size(); ++i) {
    const int32_t index = static_cast<int32_t>(i);
    a.model_ids.push_back({loaded.set.first_slot + index, set_index, index});
  }
  a.model_sets.push_back(std::move(loaded));
  return true;
}

void load_texture_set(PackLibrary& packs, Scenery& scenery, Renderer& renderer, int32_t id) {
  const auto row = scenery.manifest.find(id);
  if (row == scenery.manifest.end() || row->second.pack.empty()) {
    std::fprintf(stderr, "effects: no pack for texture set %d\n", id);
    return;
  }
  const std::string pack_name = row->second.pack;
  std::string error;
  PackFile* pack = packs.get(pack_name, error);
  if (!pack) {
    std::fprintf(stderr, "effects: %s\n", error.c_str());
    return;
  }
  // Registers the set's numbers in texture_numbers, which fx_load_assets searches later for its
  // fixed textures.
  scene_add_texture_set_names(scenery.texture_numbers, row->second);
  scenery.textures.pack = pack;
  for (int32_t k = 0; k < row->second.slot_b; ++k)
    scene_texture_by_name(renderer, scenery.textures, scene_texture_picture_name(row->second.file, k));
  scenery.textures.pack = nullptr;
  packs.drop(pack_name);
}

}  // namespace

const FxModelId* fx_find_model(const EffectsAssets& assets, int32_t model) {
  for (const FxModelId& id : assets.model_ids)
    if (id.model == model) return &id;
  return nullptr;
}

// Both copies share their vertices and differ in the node counts alone, which is why one uploaded
// mesh serves both. Vertex 2, for example, gets the coordinates (1, 0).
void fx_prepare_quad_models(const SlotModel& model, SlotModel out[2]) {
  static constexpr float kCorners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (int copy = 0; copy < 2; ++copy) {
    SlotModel& q = out[copy];
    q = model;
    const size_t corners = std::min<size_t>(4, q.vertices.size());
    for (size_t v = 0; v < corners; ++v) {
      q.vertices[v].uv[0] = kCorners[v][0];
      q.vertices[v].uv[1] = kCorners[v][1];
    }
    for (ModelSection& s : q.sections) {
      s.flags = 10;
      s.layer[0] = 64;
      s.tex[0] = 0;
    }
    for (ModelNode& n : q.nodes) {
      n.opaque_count = 0;
      n.middle_count = copy == 0 ? 1 : 0;
    }
  }
}

void fx_prepare_facing_quad(const SlotModel& model, SlotModel& out) {
  out = model;
  for (ModelSection& s : out.sections) {
    s.flags = 2;
    s.tex[0] = 0;
  }
  for (ModelNode& n : out.nodes) {
    // Nodes without opaque sections keep their middle count.
    if (n.opaque_count != 0) {
      n.opaque_count = 0;
      n.middle_count = 1;
    }
  }
}

// Copies 0 and 1 move their opaque sections to the middle count and use texture 0; copy 2 keeps
// its opaque counts and gets texture -1. The vertices are dropped here and kept once in
// trail_vertices, and the zeroed bounds no longer describe the template ribbon.
void fx_prepare_trail_models(const SlotModel& model, SlotModel out[3]) {
  for (int copy = 0; copy < 3; ++copy) {
    SlotModel& t = out[copy];
    t = model;
    t.vertices.clear();
    for (ModelSection& s : t.sections) {
      s.flags = 2050;
      std::fill(std::begin(s.center), std::end(s.center), 0.0f);
      std::fill(std::begin(s.half), std::end(s.half), 0.0f);
      s.tex[0] = copy == 2 ? -1 : 0;
    }
    for (ModelNode& n : t.nodes) {
      std::fill(std::begin(n.center), std::end(n.center), 0.0f);
      std::fill(std::begin(n.half), std::end(n.half), 0.0f);
      if (copy < 2 && n.opaque_count != 0) {
        n.opaque_count = 0;
        n.middle_count = 1;
      }
    }
  }
}

void fx_patch_set_models(EffectsAssets& assets) {
  // Bits of the second byte of the first section's flag word.
  if (SlotModel* m = find_slot_model(assets, 918); m && !m->sections.empty()) m->sections[0].flags |= 0x08u << 8;
  // Sets bits 8 and 9 (0x300) and leaves the other flags as they were.
  if (SlotModel* m = find_slot_model(assets, 933); m && !m->sections.empty()) m->sections[0].flags |= 0x03u << 8;
}

// Mesh ids, texture numbers and `loaded` keep their values here; fx_assets_reset replaces them
// with the source's.
void fx_free_assets(EffectsAssets& assets) {
  assets.model_sets = {};
  assets.model_ids = {};
  for (SlotModel& m : assets.quad_models) m = SlotModel{};
  assets.facing_quad = SlotModel{};
  for (SlotModel& m : assets.trail_models) m = SlotModel{};
  assets.trail_vertices = {};
}

void fx_assets_reset(EffectsAssets& destination, EffectsAssets&& source) {
  fx_free_assets(destination);
  destination = std::move(source);
}

bool fx_load_assets(EffectsSystem& fx, PackLibrary& packs, Scenery& scenery, Renderer& renderer, std::string& error) {
  if (!load_effects_table(packs.core, fx.table, error)) return false;
  fx_assets_reset(fx.assets, EffectsAssets{});
  for (int32_t id : kModelSets)
    if (!load_model_set(fx, packs, scenery, renderer, id, error)) return false;
  for (int32_t id : kTextureSets) load_texture_set(packs, scenery, renderer, id);
  EffectsAssets& a = fx.assets;
  a.particle_texture = scene_texture_by_number(renderer, scenery.textures, scenery.texture_numbers, 400);
  a.screen_texture_a = scene_texture_by_number(renderer, scenery.textures, scenery.texture_numbers, 293);
  a.screen_texture_b = scene_texture_by_number(renderer, scenery.textures, scenery.texture_numbers, 320);
  if (const SlotModel* quad = find_slot_model(a, 1243)) {
    fx_prepare_quad_models(*quad, a.quad_models);
    a.quad_mesh = upload(renderer, a.quad_models[0]);
  }
  if (const SlotModel* facing = find_slot_model(a, 1016)) {
    fx_prepare_facing_quad(*facing, a.facing_quad);
    a.facing_mesh = upload(renderer, a.facing_quad);
  }
  if (const SlotModel* ribbon = find_slot_model(a, 1432)) {
    // Uploads 4 x 50 = 200 separate meshes, one for each view and trail slot, from the ribbon as
    // loaded, since the prepared copies have no vertices.
    for (auto& view : a.trail_meshes)
      for (int32_t& mesh : view) mesh = upload(renderer, *ribbon);
    fx_prepare_trail_models(*ribbon, a.trail_models);
    a.trail_vertices = ribbon->vertices;
  }
  fx_patch_set_models(a);
  // Set last: after the reset above a failed load leaves it 0, and fx_draw then draws nothing.
  a.loaded = 1;
  return true;
}

bool fx_model_emitter(const EffectsSystem& fx, int32_t model, int32_t layer, uint32_t flags, ModelEmitter& out) {
  const FxModelId* id = fx_find_model(fx.assets, model);
  if (!id) return false;
  const EffectModelSet& set = fx.assets.model_sets[static_cast<size_t>(id->set)];
  const size_t index = static_cast<size_t>(id->index);
  // A model past the end of the mesh list is given mesh -1.
  const int32_t mesh = index < set.meshes.mesh_ids.size() ? set.meshes.mesh_ids[index] : -1;
  scene_model_emitter_init(out, set.set.models[index], mesh, set.texture_base, layer, flags);
  return true;
}

void fx_emit_model_by_id(EffectsSystem& fx, int32_t model, const Mat4& matrix, int32_t layer, uint32_t flags,
                         uint32_t colour, const Mat4& view, std::vector<DrawListEntry>& items) {
  ModelEmitter emitter;
  if (!fx_model_emitter(fx, model, layer, flags, emitter)) return;
  const size_t from = items.size();
  scene_model_emitter_emit(emitter, fx_matrix_flip_z(matrix), view, items);
  stamp(items, from, colour);
}

void fx_emit_quad_model(EffectsSystem& fx, int32_t texture, const Mat4& matrix, uint32_t flags, uint32_t colour,
                        int32_t layer, const Mat4& view, std::vector<DrawListEntry>& items) {
  const EffectsAssets& a = fx.assets;
  if (a.quad_mesh < 0) return;
  const SlotModel& quad = a.quad_models[(flags & 0x8000u) != 0 ? 1 : 0];
  const size_t from = items.size();
  scene_emit_model_items(quad, a.quad_mesh, texture, fx_matrix_flip_z(matrix), layer, flags | 0x20u, view, items);
  stamp(items, from, colour);
}

void fx_emit_facing_quad(EffectsSystem& fx, int32_t texture, const Mat4& matrix, uint32_t flags, uint32_t colour,
                         int32_t layer, const Mat4& view, const Vec3& eye, std::vector<DrawListEntry>& items) {
  const EffectsAssets& a = fx.assets;
  if (a.facing_mesh < 0) return;
  Mat4 s, f, m;
  // Scale is read from the diagonal, so the matrix must carry no rotation: a quarter turn about y
  // would put 0 in m[0] and m[10] and flatten the quad.
  mat4_scaling(&s, matrix.m[0], matrix.m[5], matrix.m[10]);
  fx_facing_matrix(&f, {matrix.m[12], matrix.m[13], matrix.m[14]}, eye, 0.0f, 0.0f, 0.0f);
  mat4_mul(&m, s, f);
  const size_t from = items.size();
  scene_emit_model_items(a.facing_quad, a.facing_mesh, texture, fx_matrix_flip_z(m), layer, flags | 0x220u, view,
                         items);
  stamp(items, from, colour);
}

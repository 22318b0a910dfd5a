/*
 * Uploads the trophies' model sets and draws single models of them into the UI's arena. Both calls
 * work on the one TrophyScene kept in TrophyModels: upload stores a set's mesh ids under its asset
 * id and draw looks them up there, so a set not yet uploaded gives mesh -1. A draw turns the model
 * into entries, sorts pointers to them and appends the built pass to the arena.
 */
#include "src/battle/trophy_scene.h"

#include <numbers>

#include "src/battle/mesh_passes.h"
#include "src/battle/scene_frame.h"
#include "src/battle/stage_lighting.h"
#include "src/render/render.h"
#include "src/ui/ui_kit.h"

namespace {

constexpr float kHalfTurn = std::numbers::pi_v<float>;
constexpr float kFieldOfView = 52;

// A steady key light from the upper left front, soft ambient: the trophies'
// metal reads clearly against any backdrop.
FrameLighting trophy_lighting() {
  FrameLighting l;
  l.light_direction = {-0.4f, -0.7f, -0.59f};
  l.ambient_colour[0] = l.ambient_colour[1] = l.ambient_colour[2] = 0.35f;
  return l;
}

const FrameLighting kLighting = trophy_lighting();

// Made on first use, so upload and draw share one scene whichever runs first.
TrophyScene& scene_of(TrophyModels& t) {
  if (!t.scene) t.scene = std::make_shared<TrophyScene>();
  return *t.scene;
}

bool upload(Renderer& renderer, TrophyModels& t, int32_t asset, TrophyModelSet& set, const PackFile& pack,
            int32_t texture_set) {
  TrophyScene& s = scene_of(t);
  std::vector<int32_t> sets;
  if (texture_set >= 0) sets.push_back(texture_set);
  scene_load_texture_sets(s.scenery.texture_numbers, t.manifest, sets);
  renderer.set_upload_group(kTrophyUploadGroup);
  // The parts' texture names are resolved through the cache's pack; with none set, each new name
  // would be stored as -1 and not tried again. The pack is only borrowed, hence the null below.
  s.scenery.textures.pack = &pack;
  const bool loaded = scene_upload_model_set(renderer, s.scenery.textures, set.set, s.meshes[asset]);
  scene_texture_ids_for_names(renderer, s.scenery.textures, s.scenery.texture_numbers, &pack);
  s.scenery.textures.pack = nullptr;
  renderer.set_upload_group(0);
  return loaded;
}

void draw(Ui& ui, TrophyModels& t, int32_t asset, const TrophyModelSet& set, int32_t k, const Mat4& matrix,
          int32_t layer) {
  Renderer& renderer = *ui.renderer;
  TrophyScene& s = scene_of(t);
  const ScenePassContext ctx = battle_trophy_pass(renderer, s.scenery, layer);
  const std::vector<int32_t>& ids = s.meshes[asset].mesh_ids;
  // A k past the uploaded ids gives -1, but k must still be a valid index into the set's models.
  const int32_t mesh = static_cast<size_t>(k) < ids.size() ? ids[static_cast<size_t>(k)] : -1;
  s.entries.clear();
  scene_emit_model_items(set.set.models[static_cast<size_t>(k)], mesh, set.texture_base, matrix, layer, 0, ctx.view,
                         s.entries);
  s.list.clear();
  // The list points into s.entries, so it is filled only after the last entry has been added.
  for (const DrawListEntry& e : s.entries) s.list.push_back(&e);
  scene_sort_draw_list(s.list);
  // Items before this index were there before this draw and keep their own late flag.
  const size_t first = ui.arena.items.size();
  scene_build_mesh_pass(ctx, s.list, ui.arena);
  const uint8_t late = layer == kTrophyLateLayer ? 1 : 0;
  for (size_t i = first; i < ui.arena.items.size(); ++i) ui.arena.items[i].late = late;
  ui.arena_used = true;
}

const TrophySceneCalls kCalls = {upload, draw};

}  // namespace

const TrophySceneCalls& battle_trophy_scene_calls() { return kCalls; }

ScenePassContext battle_trophy_pass(Renderer& renderer, Scenery& scenery, int32_t layer) {
  SceneView view;
  view.camera.eye[0] = 0, view.camera.eye[1] = 0, view.camera.eye[2] = 10;
  CameraMatrices camera;
  scene_camera_matrices(camera, view, kHalfTurn, 0, renderer.view_aspect(RenderRect{0, 0, 640, 480}), kFieldOfView, 0);
  ScenePassContext ctx;
  ctx.renderer = &renderer;
  ctx.scenery = &scenery;
  ctx.lighting = &kLighting;
  ctx.view = camera.view;
  ctx.projection = camera.projection;
  ctx.view_projection = scene_mat4_product(camera.projection, camera.view);
  ctx.eye = camera.eye;
  ctx.list = layer;
  return ctx;
}

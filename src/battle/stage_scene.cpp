/*
 * Loads the static scene of one of eight stages and draws it from the eye's position. Selecting a
 * stage loads its model set and gives some animated models a mesh of their own. A simulation step
 * then advances the phases and marks them dirty; a frame calls scene_update_stage_animation first,
 * which sets the drawn angle and rewrites changed meshes, and then scene_draw_stage_scene, which
 * picks objects by zone and distance. StageAnimation carries the phases and mesh copies between
 * these calls.
 */
#include "src/battle/stage_scene.h"

#include <cmath>

#include "src/battle/draw_lists.h"
#include "src/battle/scene_frame.h"
#include "src/battle/scenery.h"
#include "src/packs/pack_library.h"
#include "src/packs/scene_assets.h"
#include "src/render/render.h"

namespace {

constexpr float kStageSceneTwoPi = 6.2831855f;

bool in_set(const ModelSet& set, int64_t index) {
  return index >= 0 && index < static_cast<int64_t>(set.models.size());
}

// Widened before the subtraction, so a number far below the first slot gives a negative index,
// which in_set rejects, instead of overflowing.
int64_t set_index(const ModelSet& set, int32_t number) { return int64_t{number} - set.first_slot; }

// The model an object shows at distance d.
int32_t lod_model(const StageScene& scene, const StageObject& o, const Vec3& eye) {
  // Distance is measured to the centre of the object's reference model, not of the model that ends
  // up drawn. Without that model the nearest one is used at any distance.
  const int64_t reference = set_index(scene.models, o.model);
  if (!in_set(scene.models, reference)) return o.lods[0];
  const float* c = scene.models.models[static_cast<size_t>(reference)].centre;
  const Vec3 d = {eye.x - c[0], eye.y - c[1], eye.z - c[2]};
  const float distance = mat4_vec3_length(d);
  // A missing far model falls back to the middle one, then to the near one. With lods 10, -1, 12
  // the object shows 10 up to lod_far and 12 beyond it.
  if (distance >= scene.lod_far) {
    if (o.lods[2] != -1) return o.lods[2];
    return o.lods[1] != -1 ? o.lods[1] : o.lods[0];
  }
  if (distance >= scene.lod_mid && o.lods[1] != -1) return o.lods[1];
  return o.lods[0];
}

void retexture(AnimatedMesh& a, uint32_t part_flags, uint32_t layer0, bool set_layer) {
  if (a.copy.sections.empty()) return;
  ModelSection& s = a.copy.sections[0];
  s.flags |= part_flags;
  if (set_layer) s.layer[0] = layer0;
  s.tex[0] = 0;
}

}  // namespace

bool select_stage_model_sets(StageScene& scene, const StageTable& table, uint32_t selector, const Scenery& scenery,
                             PackLibrary& packs, Renderer& renderer, TextureCache& cache, std::string& error) {
  // A negative selector arrives as a very large unsigned value and is refused here as well; the
  // cast prints it as the negative number it was.
  if (selector >= 8) {
    error = "no stage selector " + std::to_string(static_cast<int32_t>(selector));
    return false;
  }
  scene.selector = selector;
  // Points into the caller's table, which must outlive the scene.
  scene.row = &table.stages[selector];
  scene.lod_mid = table.lod_mid;
  scene.lod_far = table.lod_far;
  const int32_t id = scene.row->model_set;
  auto found = scenery.manifest.find(id);
  if (found == scenery.manifest.end()) {
    error = "the manifest has no model set " + std::to_string(id);
    return false;
  }
  const std::string pack_name = scene_stage_pack_name(static_cast<int>(selector));
  PackFile* pack = packs.get(pack_name, error);
  if (!pack) return false;
  if (!pack->read_model_set(id, scene.models, error)) {
    packs.drop(pack_name);
    return false;
  }
  // Must be set before the animation is built, since set_index subtracts it from each model
  // number.
  scene.models.first_slot = found->second.slot_a;
  scene.texture_set = found->second.texture_set;
  auto set = scenery.manifest.find(scene.texture_set);
  scene.texture_base = set == scenery.manifest.end() ? 0 : set->second.slot_a;
  cache.pack = pack;
  const bool uploaded = scene_upload_model_set(renderer, cache, scene.models, scene.meshes);
  // The cache lets go of the pack before it is dropped, and both happen before the upload result
  // is tested, so a failure leaves no pack held.
  cache.pack = nullptr;
  packs.drop(pack_name);
  if (!uploaded) return false;
  scene_build_stage_animation(scene.animation, *scene.row, scene.models, scene.meshes.mesh_ids, renderer);
  return true;
}

void scene_build_stage_animation(StageAnimation& animation, const StageRow& row, const ModelSet& models,
                                 const std::vector<int32_t>& mesh_ids, Renderer& renderer) {
  animation = StageAnimation{};
  for (const StageObject& o : row.objects) {
    if (o.animate < kAnimateScrollA) continue;
    const int64_t index = set_index(models, o.lods[0]);
    // One entry serves all objects that show the same model, and the first object's kind of
    // animation counts. Only the near model is entered.
    if (!in_set(models, index) || scene_find_animated_mesh(animation, static_cast<int32_t>(index))) continue;
    AnimatedMesh a;
    a.model = static_cast<int32_t>(index);
    a.kind = o.animate;
    a.mesh = static_cast<size_t>(index) < mesh_ids.size() ? mesh_ids[static_cast<size_t>(index)] : -1;
    const SlotModel& model = models.models[static_cast<size_t>(index)];
    // base keeps the original vertices as the source for later rewrites; copy is the model used
    // for drawing, with its changed sections.
    a.base = model.vertices;
    a.copy = model;
    const std::vector<uint8_t> indices = scene_model_index_bytes(model.indices);
    const size_t corners = std::min<size_t>(4, a.copy.vertices.size());
    switch (o.animate) {
      case kAnimateScrollA:
      case kAnimateScrollB:
      case kAnimateFade:
        a.flags = o.animate == kAnimateFade ? uint32_t{kDrawPlain | kDrawAdditive} : 0u;
        // A mesh of its own, because it is rewritten after each step and the set's mesh may belong
        // to other objects too.
        a.mesh = renderer.upload_mesh(scene_model_vertex_bytes(a.base), indices);
        break;
      case kAnimateBuiltIn:
        retexture(a, 0x400, 0, false);
        for (size_t v = 0; v < corners; ++v) {
          // Stretches the coordinates so that u = 0.64 and v = 0.48 become 1.
          a.copy.vertices[v].uv[0] *= 1.5625f;
          a.copy.vertices[v].uv[1] *= 2.0833333f;
        }
        a.flags = kDrawBuiltIn;
        a.mesh = renderer.upload_mesh(scene_model_vertex_bytes(a.copy.vertices), indices);
        break;
      case kAnimateSway: {
        retexture(a, 0, 0x800, true);
        static constexpr float kCorners[4][2] = {{0, 0}, {0, 50}, {50, 0}, {50, 50}};
        for (size_t v = 0; v < corners; ++v) {
          a.copy.vertices[v].uv[0] = kCorners[v][0];
          a.copy.vertices[v].uv[1] = kCorners[v][1];
        }
        a.flags = kDrawSway;
        a.mesh = renderer.upload_mesh(scene_model_vertex_bytes(a.copy.vertices), indices);
        break;
      }
      default:  // 8 and up share the set's mesh
        break;
    }
    animation.meshes.push_back(std::move(a));
  }
}

const AnimatedMesh* scene_find_animated_mesh(const StageAnimation& animation, int32_t model) {
  for (const AnimatedMesh& a : animation.meshes) {
    if (a.model == model) return &a;
  }
  return nullptr;
}

void scene_advance_stage_phases(StageAnimation& a) {
  a.rotation_previous = a.rotation;
  a.rotation += 0.00025f;
  // At this speed a full turn takes about 25,000 steps.
  if (a.rotation >= kStageSceneTwoPi) {
    // Both move together, so the frame's interpolation does not jump.
    a.rotation -= kStageSceneTwoPi;
    a.rotation_previous -= kStageSceneTwoPi;
  }
  a.fade -= 0.01f;
  // Falls from 1 to 0 in about 100 steps and then jumps back, without fading in.
  if (a.fade < 0.0f) a.fade = 1.0f;
  // Wraps at 1, one full width of the texture coordinates. The second scroll runs twice as fast,
  // in 2000 steps instead of 4000.
  a.scroll_a = std::fmod(a.scroll_a + 0.00025f, 1.0f);
  a.scroll_b = std::fmod(a.scroll_b + 0.0005f, 1.0f);
  a.dirty = 1;
}

void scene_update_stage_animation(StageAnimation& a, Renderer& renderer, float alpha) {
  // Computed each frame, dirty or not, because alpha changes between steps. The mesh changes below
  // aren't interpolated and happen once per step.
  a.rotation_drawn = a.rotation_previous + (a.rotation - a.rotation_previous) * alpha;
  if (!a.dirty) return;
  a.dirty = 0;
  for (const AnimatedMesh& m : a.meshes) {
    if (m.kind != kAnimateScrollA && m.kind != kAnimateScrollB && m.kind != kAnimateFade) continue;
    // Always from the untouched base, so the scroll never accumulates.
    std::vector<ModelVertex> v = m.base;
    for (ModelVertex& x : v) {
      if (m.kind == kAnimateScrollA) {
        x.uv[1] += a.scroll_a;
      } else if (m.kind == kAnimateScrollB) {
        x.uv[1] += a.scroll_b;
      } else {
        // Replaces the vertex colour and carries the fade in the fourth byte: 0.5 gives 127.
        x.colour[0] = 0xFF;
        x.colour[1] = 0x00;
        x.colour[2] = 0x00;
        x.colour[3] = static_cast<uint8_t>(static_cast<int>(a.fade * 255.0f));
      }
    }
    renderer.update_mesh(m.mesh, scene_model_vertex_bytes(v));
  }
}

void scene_draw_stage_scene(const StageScene& scene, const Vec3& eye, const CameraMatrices& camera,
                            std::vector<DrawListEntry>& entries) {
  if (!scene.row) return;
  // The zone comes from the eye alone, and an object whose entry for that zone is 0 is skipped
  // before its distance is worked out.
  const int32_t zone = scene_stage_zone(static_cast<int32_t>(scene.selector), eye.x, eye.y, eye.z);
  for (const StageObject& o : scene.row->objects) {
    if (o.zones[zone] == 0) continue;
    const int64_t index = set_index(scene.models, lod_model(scene, o, eye));
    if (!in_set(scene.models, index)) continue;
    Mat4 matrix;
    mat4_identity(&matrix);
    if (o.animate == kAnimateSpinOnce || o.animate == kAnimateSpinTwice)
      mat4_rotation_y(&matrix, static_cast<float>(o.animate) * scene.animation.rotation_drawn);
    uint32_t flags = o.submit == 0 ? uint32_t{kDrawUnsubmitted} : 0u;
    const SlotModel* model = &scene.models.models[static_cast<size_t>(index)];
    const size_t i = static_cast<size_t>(index);
    int32_t mesh = i < scene.meshes.mesh_ids.size() ? scene.meshes.mesh_ids[i] : -1;
    // Looked up by the model chosen for the distance. A farther model without an entry is
    // therefore drawn with the set's mesh and no animation flags.
    if (const AnimatedMesh* a = scene_find_animated_mesh(scene.animation, static_cast<int32_t>(index))) {
      // Fading models drop the unsubmitted flag and keep just their own.
      if (a->kind == kAnimateFade) flags = 0;
      flags |= a->flags;
      mesh = a->mesh;
      model = &a->copy;
    }
    scene_emit_model_items(*model, mesh, scene.texture_base, matrix, o.layer, flags, camera.view, entries);
  }
}

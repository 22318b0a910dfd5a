// Stage model sets: the static body of a stage. Selects the stage table's row
// for a selector, loads the row's model set and its textures from the pack
// "stage_" + selector, keeps own copies of the models whose vertices move
// (scrolling, fading, retextured), advances the animation phases once per
// step and applies them once per drawn frame, draws the row's objects with
// per-zone visibility and distance levels of detail, and classifies
// positions into the stage's zones. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/battle/scene_queries.h"
#include "src/battle/texture_sets.h"
#include "src/packs/pack_records.h"
#include "src/render/mat4.h"

struct CameraMatrices;
struct DrawListEntry;
struct PackLibrary;
struct Renderer;
struct Scenery;

// Object animate values.
enum : int32_t {
  kAnimateSpinOnce = 1,  // turns about y at the rotation phase
  kAnimateSpinTwice = 2,
  kAnimateScrollA = 3,  // v scrolls by phase A
  kAnimateScrollB = 4,  // v scrolls by phase B
  kAnimateBuiltIn = 5,  // retextured with the renderer's built-in texture
  kAnimateSway = 6,     // retextured with the sway and wave textures
  kAnimateFade = 7,     // red, alpha fading
};

struct AnimatedMesh {
  int32_t model = -1;  // index into the model set
  int32_t kind = 0;    // the object's animate value
  int32_t mesh = -1;   // own mesh, or the set's for kinds 8 and up
  std::vector<ModelVertex> base;
  SlotModel copy;
  uint32_t flags = 0;  // or-ed into the entries it emits
};

struct StageAnimation {
  float rotation = 0;
  float rotation_previous = 0;
  float rotation_drawn = 0;
  float fade = 1.0f;
  float scroll_a = 0;
  float scroll_b = 0;
  uint8_t dirty = 1;
  std::vector<AnimatedMesh> meshes;
};

struct StageScene {
  uint32_t selector = 0xFFFFFFFFu;
  const StageRow* row = nullptr;
  float lod_mid = 120.0f;
  float lod_far = 200.0f;
  ModelSet models;
  ModelMeshes meshes;
  int32_t texture_set = -1;
  int32_t texture_base = 0;
  StageAnimation animation;
};

// Selects row `selector`, loads its model set and textures and builds the
// animation; false with "no stage selector %d", "the manifest has no model
// set %d" or the pack library's and reader's message.
bool select_stage_model_sets(StageScene& scene, const StageTable& table, uint32_t selector, const Scenery& scenery,
                             PackLibrary& packs, Renderer& renderer, TextureCache& cache, std::string& error);
void scene_build_stage_animation(StageAnimation& animation, const StageRow& row, const ModelSet& models,
                                 const std::vector<int32_t>& mesh_ids, Renderer& renderer);
const AnimatedMesh* scene_find_animated_mesh(const StageAnimation& animation, int32_t model);
// Once per fight step.
void scene_advance_stage_phases(StageAnimation& animation);
// Once per drawn frame, before the draw: the vertices move at most once a step.
void scene_update_stage_animation(StageAnimation& animation, Renderer& renderer, float alpha);
void scene_draw_stage_scene(const StageScene& scene, const Vec3& eye, const CameraMatrices& camera,
                            std::vector<DrawListEntry>& entries);

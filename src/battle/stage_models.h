// Stage models: what moves on a stage besides its static scene. The props of
// the World's stage part, the supply craft with its hatches, rotor and night
// light, up to three falling crates with glowing billboards, the moon at
// night and the sky ship with its propellers and picture screen, which flies
// the stage's sky route and exists only here. load_stage loads their model
// sets and textures; scene_update_stage_objects keeps float views of the
// World's stage part for interpolation and steps the sky ship once per step;
// scene_draw_stage_models emits their draw entries once per frame. Main
// thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "src/battle/texture_sets.h"
#include "src/packs/pack_records.h"
#include "src/render/mat4.h"
#include "src/world/fixed_math.h"

struct CameraMatrices;
struct DrawListEntry;
struct PackLibrary;
struct Renderer;
struct StagePart;
struct StageProps;

struct LoadedModelSet {
  ModelSet models;
  ModelMeshes meshes;
  int32_t texture_base = 0;
};

struct StageObjectView {
  Mat4 previous;
  Mat4 current;
  int32_t model = -1;
  uint8_t visible = 0;
};

struct SkyShip {
  int32_t route = -1;
  int32_t segments = 0;
  int32_t segment = 0;
  float t = 0;
  Vec3 position = {0, 0, 0};
  Vec3 position_previous = {0, 0, 0};
  int32_t tilt_state = 0;  // 0 level, 1 rising, 2 falling, 3 settling, 4 held
  float tilt = 0;
  float tilt_previous = 0;
  float propeller = 0;
  float propeller_previous = 0;
  float bob_angle = 0;
  float bob_sine = 1.0f;
  Mat4 current;
  Mat4 previous;
  uint8_t screen_on = 1;
  int32_t screen_picture = 0;  // 0..4
  float screen_phase = 0;
  uint8_t dirty = 1;
  uint8_t flying = 0;  // the route exists and has segments; else unmoved and undrawn
};

struct StageModels {
  const StageProps* props = nullptr;
  int32_t selector = 0;
  int32_t night = 0;
  int32_t moon_frame = 0;  // the story day, copied in before every draw
  std::vector<LoadedModelSet> sets;
  std::map<int32_t, std::pair<int32_t, int32_t>> model_map;  // number -> (set, model in set)
  SlotModel glow_quad;
  int32_t glow_quad_mesh = -1;
  int32_t screen_mesh_a = -1;
  int32_t screen_mesh_b = -1;
  int32_t sky_screen_textures[5] = {-1, -1, -1, -1, -1};
  std::vector<StageObjectView> objects;
  Mat4 craft_previous;
  Mat4 craft_current;
  float hatch_previous = 0;
  float hatch_current = 0;
  float rotor_previous = 0;
  float rotor_current = 0;
  int32_t craft_state = 0;
  Vec3 crate_previous[3] = {};
  Vec3 crate_current[3] = {};
  float crate_spin[3] = {};
  uint8_t crate_active[3] = {};
  int32_t crate_type[3] = {};
  float blink = 1.0f;
  SkyShip sky;

  StageModels();
};

// Resets the record and loads the props, craft, sky and shared model sets,
// the glow quad, the crate, moon and sky-screen textures and the screen
// meshes; false at the first model set that fails.
bool load_stage(StageModels& models, const StageProps& props, int32_t selector, int32_t moon_frame,
                const AssetManifest& manifest, PackLibrary& packs, Renderer& renderer, TextureCache& cache,
                std::string& error);
// Loads one model set with its textures and maps its model numbers (a later
// set wins a shared number); false with "the manifest has no pack for model
// set %d" or the pack library's and reader's message.
bool scene_load_stage_model_set(StageModels& models, int32_t asset, const AssetManifest& manifest, PackLibrary& packs,
                                Renderer& renderer, TextureCache& cache, std::string& error);
// The picture that texture number n names through the manifest's texture-set
// rows; -1 without one. A pack that cannot be had prints "stage: %s".
int32_t scene_texture_by_manifest_number(const AssetManifest& manifest, PackLibrary& packs, Renderer& renderer,
                                         TextureCache& cache, int32_t n);
// Once per simulation step, after the step.
void scene_update_stage_objects(StageModels& models, const StagePart& stage);
void scene_draw_stage_models(StageModels& models, Renderer& renderer, const CameraMatrices& camera, const Vec3& eye,
                             float alpha, std::vector<DrawListEntry>& entries);
// Appends a model's entries with the overrides (-1: none) written into them;
// a number not in the model map draws nothing.
void scene_draw_stage_model(const StageModels& models, int32_t number, const Mat4& matrix, int32_t list, uint32_t flags,
                            const CameraMatrices& camera, std::vector<DrawListEntry>& entries, int32_t mesh_override,
                            int32_t texture_override, int32_t colour_override);

void scene_init_sky_ship(StageModels& models);
void scene_step_sky_ship(StageModels& models);
void scene_draw_sky_ship(StageModels& models, Renderer& renderer, const CameraMatrices& camera, float alpha,
                         std::vector<DrawListEntry>& entries);

// A 16.16 3x4 transform (three axis rows, then the translation) as floats.
Mat4 scene_fixed_matrix_to_float(const FixedXform& x);
Mat4 scene_lerp_matrix(const Mat4& a, const Mat4& b, float t);
// A matrix at p facing the camera at c, moved by s along the view line
// (negative: toward the camera).
Mat4 scene_billboard_matrix(const Vec3& p, const Vec3& c, float s);
// The moon picture of a day: day modulo 30, never negative.
int32_t scene_moon_picture(int32_t day);

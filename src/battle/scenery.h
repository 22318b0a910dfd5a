// The scenery: everything a fight draws that is not the simulation. The
// stage (its scene model set, props, craft, crates, sky ship, lighting), the
// six fighters' machine models, the texture cache and the scene frame's
// working storage. A fight start makes a new one and fills it with
// scene_load_scenery; the World's stage part points at its stage props; the
// fight's end destroys it. Its meshes and textures belong to the renderer's
// upload group 1, which the battle run releases: destroying the record calls
// no renderer operation.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/battle/draw_lists.h"
#include "src/battle/machine_model.h"
#include "src/battle/model_pose.h"
#include "src/battle/stage_lighting.h"
#include "src/battle/stage_models.h"
#include "src/battle/stage_scene.h"
#include "src/battle/texture_sets.h"
#include "src/effects/fx_drawing.h"
#include "src/packs/pack_records.h"
#include "src/render/frame_records.h"
#include "src/world/stage_props.h"

struct BattleView;
struct CameraView;
struct EffectsSystem;
struct FighterView;
struct PackLibrary;
struct Renderer;
struct StagePart;
struct SceneHud;

// The effect pictures of the pack "battle", in the order of effect_textures.
enum : int {
  kEffectBumpLight = 0,
  kEffectSway = 1,
  kEffectWave = 2,
  kEffectInvincible = 3,
  kEffectTextureCount = 4,
};

struct Scenery {
  AssetManifest manifest;
  StageTable stages;
  StageLighting lighting;
  FighterTable fighters;  // the core pack's builds, then the fight's own
  TextureCache textures;
  TextureNumbers texture_numbers;
  StageScene stage_scene;
  StageProps stage_props;
  StageModels stage_models;
  MachineModel fighter_models[6];
  float fighter_start[4] = {0, 0, 0, 0};  // x, y, z, yaw: the stage row's first entry point
  int32_t effect_textures[kEffectTextureCount] = {-1, -1, -1, -1};
  int32_t selector = 0;                     // stage * 2 + night
  int32_t day = 0;                          // the story day, set after the load
  uint8_t safe_area = 0;                    // draw inside the safe rectangle
  EffectsSystem* effects = nullptr;         // the fight's effects, not owned
  const FrameArena* extra_items = nullptr;  // a screen's 3D items this frame
  const SceneHud* first_person = nullptr;   // the HUD's first-person part
  const DanceClip* dance = nullptr;         // the viewer's dance for fighter 0, not owned
  uint8_t dance_white = 0;                  // the dance's white backdrop
  FrameArena arena;                         // the frame's own items
  std::vector<DrawListEntry> entries;       // the frame's entries of the view being built
  DrawLists lists;                          // references into entries, by list number
  std::vector<FxQuadInstance> billboards;   // the effects' particle quads of the view
  // The fighter being drawn: its pose and the shadow walk's storage.
  ModelPose fighter_pose;
  std::vector<int32_t> graph_walk;
  std::vector<uint8_t> graph_seen;
  std::vector<SpriteQuad> screen_sprites;
  std::vector<TextureRef> screen_textures;
};

// Loads the stage of `selector` with fighter slot 0's machine for
// `first_build`, the fight's own build rows appended to the fighter table.
// False with the failing step's message; nothing is printed for a failure.
// On success prints "stage %d %s: %zu objects; fighter at %.2f %.2f %.2f".
bool scene_load_scenery(Scenery& scenery, Renderer& renderer, PackLibrary& packs, int32_t selector, int32_t first_build,
                        std::string& error, const std::vector<FighterBuildRow>& builds);
// Builds `build`'s machine into fighter slot 1..5; false (nothing changed)
// for any other slot, or with the assembly's message.
bool scene_replace_fighter_model(Scenery& scenery, Renderer& renderer, PackLibrary& packs, uint32_t slot, int32_t build,
                                 std::string& error);
// The fighter model of slot 1..5, slot 0's for any other number.
const MachineModel& scene_fighter_model_slot(const Scenery& scenery, uint32_t slot);
// The stage's per-step animation and its objects' views of the World's stage.
void scene_advance_stage_phases(Scenery& scenery);
void scene_update_stage_objects(Scenery& scenery, const StagePart& stage);
// The directional light of a selector's lighting record, as the table has it.
void scene_stage_light_direction(const Scenery& scenery, int32_t selector, float out[3]);
// Builds and submits the frame; the capture path, when not empty, receives
// the frame as PNG. False with the renderer's message in SDL's error.
bool scene_draw(Scenery& scenery, Renderer& renderer, const CameraView& camera, const FighterView* fighters, float time,
                float alpha, const std::string& capture_path);
// scene_draw with one fighter view in slot 0 and the other five absent, or
// with no fighter views when `fighter` is null.
bool scene_draw_fighter(Scenery& scenery, Renderer& renderer, const CameraView& camera, const FighterView* fighter,
                        float time, float alpha, const std::string& capture_path);

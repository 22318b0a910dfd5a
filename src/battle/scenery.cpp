/*
 * Fills the Scenery record for a fight, then serves its models, stage animation, light direction
 * and drawing from it. Loading runs in a fixed order: the core pack's tables come first, because
 * the model, stage and texture steps take the manifest, stage rows and fighter rows read there.
 * The stage's models and the first machine follow, then the texture numbers and pictures. Drawing
 * wraps one camera in a SceneView and passes the whole record to draw_scene.
 */
#include "src/battle/scenery.h"

#include <algorithm>
#include "src/battle/scene_frame.h"

#include <cstdio>
#include <memory>

#include "src/packs/pack_library.h"
#include "src/packs/scene_assets.h"
#include "src/render/render.h"
#include "src/tables/stage_props_load.h"

namespace {

constexpr const char* kEffectPictures[kEffectTextureCount] = {
    "textures/systemdata/bump_light.png", "textures/systemdata/yurayuraTest.png", "textures/systemdata/wave02.png",
    "textures/systemdata/muteki01.png"};
constexpr const char* kBattlePack = "battle";
// The texture sets whose numbers win over every other set: the stage's, then these.
constexpr int32_t kFightTextureSets[3] = {1557, 1589, 1555};

// The && chain stops at the first reader that fails, so the later tables stay unread and error
// belongs to that reader.
bool read_core_tables(Scenery& s, const PackFile& core, std::string& error) {
  return core.read_manifest(s.manifest, error) && core.read_stage_table(s.stages, error) &&
         load_stage_lighting(core, s.lighting, error) && core.read_fighter_table(s.fighters, error);
}

// Every numbered picture each pack holds, and from "battle" the effect
// pictures by name; each pack is dropped again.
bool load_numbered_textures(Scenery& s, Renderer& renderer, PackLibrary& packs, int32_t selector, std::string& error) {
  for (const std::string& name : {scene_stage_pack_name(selector), std::string(kBattlePack)}) {
    PackFile* pack = packs.get(name, error);
    if (!pack) return false;
    scene_texture_ids_for_names(renderer, s.textures, s.texture_numbers, pack);
    if (name == kBattlePack) {
      // The lookup by name receives the cache and not the pack, so the cache points at the pack
      // for these calls. The pointer is cleared before packs.drop, so that it does not outlive the
      // pack's use here.
      s.textures.pack = pack;
      for (int i = 0; i < kEffectTextureCount; ++i)
        s.effect_textures[i] = scene_texture_by_name(renderer, s.textures, kEffectPictures[i]);
      s.textures.pack = nullptr;
    }
    packs.drop(name);
  }
  return true;
}

}  // namespace

// Each failing step returns at once and leaves in s whatever the earlier steps loaded, so a false
// result means a partly filled record.
bool scene_load_scenery(Scenery& s, Renderer& renderer, PackLibrary& packs, int32_t selector, int32_t first_build,
                        std::string& error, const std::vector<FighterBuildRow>& builds) {
  s.selector = selector;
  if (!read_core_tables(s, packs.core, error)) return false;
  // Appending keeps the core rows at their positions. It must come before the machine is assembled
  // below, since first_build may name one of the fight's own rows.
  s.fighters.builds.insert(s.fighters.builds.end(), builds.begin(), builds.end());
  if (!select_stage_model_sets(s.stage_scene, s.stages, static_cast<uint32_t>(selector), s, packs, renderer, s.textures,
                               error))
    return false;
  if (!scene_load_machine_model(s.fighter_models[0], s.fighters, first_build, s.manifest, packs, renderer, s.textures,
                                error, false))
    return false;
  if (!tables_load_stage_props(s.stage_props, packs.core, error)) return false;
  if (!load_stage(s.stage_models, s.stage_props, selector, 0, s.manifest, packs, renderer, s.textures, error))
    return false;
  // The stage's own set number is known only once select_stage_model_sets has filled stage_scene,
  // so this call cannot move above it.
  scene_load_texture_sets(
      s.texture_numbers, s.manifest,
      {s.stage_scene.texture_set, kFightTextureSets[0], kFightTextureSets[1], kFightTextureSets[2]});
  if (!load_numbered_textures(s, renderer, packs, selector, error)) return false;
  const StageRow& row = s.stages.stages[selector];
  // A stage row without entry points leaves fighter_start as it was, all zero in a new record.
  if (!row.entry_points.empty()) {
    const StageEntryPoint& e = row.entry_points[0];
    s.fighter_start[0] = e.position[0];
    s.fighter_start[1] = e.position[1];
    s.fighter_start[2] = e.position[2];
    s.fighter_start[3] = e.yaw;
  }
  std::printf("stage %d %s: %zu objects; fighter at %.2f %.2f %.2f\n", selector, row.name.c_str(), row.objects.size(),
              s.fighter_start[0], s.fighter_start[1], s.fighter_start[2]);
  return true;
}

// Slot 0 is refused because scene_load_scenery fills it. The slot is unsigned, so a negative
// number converts to a large one and is refused too.
bool scene_replace_fighter_model(Scenery& s, Renderer& renderer, PackLibrary& packs, uint32_t slot, int32_t build,
                                 std::string& error) {
  if (slot < 1 || slot > 5) return false;
  MachineModel& model = s.fighter_models[slot];
  // The old model is gone from here on, even when the assembly below fails.
  model = MachineModel{};  // assembly fills an empty model
  return scene_load_machine_model(model, s.fighters, build, s.manifest, packs, renderer, s.textures, error, false);
}

const MachineModel& scene_fighter_model_slot(const Scenery& s, uint32_t slot) {
  return s.fighter_models[slot >= 1 && slot <= 5 ? slot : 0];
}

// No recursion: the argument is the stage scene's animation, which selects another overload.
void scene_advance_stage_phases(Scenery& s) { scene_advance_stage_phases(s.stage_scene.animation); }

void scene_update_stage_objects(Scenery& s, const StagePart& stage) {
  scene_update_stage_objects(s.stage_models, stage);
}

// The mask keeps the index within the eight records, so selector 9 reads record 1. The vector is
// not normalized here, unlike the one scene_stage_lighting_params gives.
void scene_stage_light_direction(const Scenery& s, int32_t selector, float out[3]) {
  const Vec3& d = s.lighting.records[selector & 7].light_direction;
  out[0] = d.x;
  out[1] = d.y;
  out[2] = d.z;
}

bool scene_draw(Scenery& scenery, Renderer& renderer, const CameraView& camera, const FighterView* fighters, float time,
                float alpha, const std::string& capture_path) {
  SceneView view;
  view.camera = camera;
  // Unless safe_area is exactly 1, the view keeps the rectangle a new SceneView starts with.
  if (scenery.safe_area == 1) std::copy(view.safe_rect, view.safe_rect + 4, view.rect);
  return draw_scene(scenery, renderer, &view, 1, fighters, time, alpha, capture_path);
}

bool scene_draw_fighter(Scenery& scenery, Renderer& renderer, const CameraView& camera, const FighterView* fighter,
                        float time, float alpha, const std::string& capture_path) {
  if (!fighter) return scene_draw(scenery, renderer, camera, nullptr, time, alpha, capture_path);
  // scene_draw takes an array of six views, so a pointer to a single one cannot be passed on.
  // make_unique value-initializes the array, which leaves slots 1 to 5 at their defaults, and
  // frees it after the draw returns.
  auto views = std::make_unique<FighterView[]>(6);
  views[0] = *fighter;
  return scene_draw(scenery, renderer, camera, views.get(), time, alpha, capture_path);
}

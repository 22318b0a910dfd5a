#include "src/battle/scenery.h"

#include "src/packs/pack_library.h"
#include "src/render/render.h"
#include "src/tables/stage_props_load.h"

bool scene_load_scenery(Scenery& scenery, Renderer&, PackLibrary& packs, int32_t selector, int32_t, std::string& error,
                        const std::vector<FighterBuildRow>&) {
  scenery.selector = selector;
  return tables_load_stage_props(scenery.stage_props, packs.core, error);
}

bool scene_replace_fighter_model(Scenery&, Renderer&, PackLibrary&, int32_t, int32_t, std::string&) { return true; }

void scene_advance_stage_phases(Scenery&) {}
void scene_update_stage_objects(Scenery&, const StagePart&) {}

void scene_stage_light_direction(int32_t, float out[3]) {
  out[0] = 0.0f;
  out[1] = -1.0f;
  out[2] = 0.0f;
}

bool scene_draw(Scenery& scenery, Renderer& renderer, const CameraView&, const FighterView*, float, float,
                const std::string& capture_path) {
  FrameParams params;
  params.clip_to_safe_area = 1;  // as the screens draw: the 2D picture stays in the 640 x 480 fit
  scenery.arena.clear();
  const FrameArena& items = scenery.extra_items ? *scenery.extra_items : scenery.arena;
  return renderer.draw_frame(params, items, capture_path);
}

/*
 * Loads the effects table from the core pack into the effects system, resets the asset record and
 * marks it loaded, and gives the sprite, trail and model passes empty bodies that leave the state
 * and the draw lists as they were.
 */
#include "src/effects/fx_drawing.h"

#include "src/effects/effects_system.h"
#include "src/packs/pack_library.h"

bool fx_load_assets(EffectsSystem& fx, PackLibrary& packs, Scenery&, Renderer&, std::string& error) {
  // A failed table load returns before the asset record is touched, so whatever it held stays.
  if (!load_effects_table(packs.core, fx.table, error)) return false;
  fx.assets = EffectsAssets{};
  // The model sets, texture sets and special models come with the asset
  // loader; until then the draws find nothing loaded and draw nothing.
  fx.assets.loaded = 1;
  return true;
}

void fx_free_assets(EffectsAssets& assets) { assets = EffectsAssets{}; }

void fx_spawn_sprite(EffectsSystem&, int32_t, float, const Vec3&) {}
void fx_step_sprites(EffectsSystem&) {}
void fx_step_trails(EffectsSystem&) {}

void fx_draw_particles(const std::vector<FxBillboard>&, float, const Mat4&, std::vector<FxQuadInstance>& quads) {
  // Cleared so that quads from the previous call are not emitted again.
  quads.clear();
}
void fx_draw_sprites(EffectsSystem&, float, const Mat4&, const Vec3&, std::vector<DrawListEntry>&) {}
void fx_draw_trails(EffectsSystem&, Renderer&, float, const Mat4&, const Vec3&, int32_t, std::vector<DrawListEntry>&) {}
void fx_draw_queued_models(EffectsSystem&, const Mat4&, const Vec3&, std::vector<DrawListEntry>&) {}
void fx_draw_models(EffectsSystem&, const SceneHud&, const SlotModel&, int32_t, float, std::vector<DrawListEntry>&) {}
void fx_emit_billboards(const std::vector<FxQuadInstance>&, int32_t, const Mat4&, FrameArena&) {}

/*
 * Turns ready-made model instances into draw list entries. Queued models go through the scene's
 * view with one dimmed white. HUD items bring their own matrices and colours, go through a fixed
 * mirror camera into list 11, and have their entries patched after they are appended.
 */
#include "src/effects/overlay_models.h"

#include "src/battle/draw_lists.h"
#include "src/battle/hud.h"
#include "src/effects/effect_assets.h"
#include "src/effects/effects_system.h"
#include "src/effects/fx_geometry.h"
#include "src/effects/fx_kinds.h"

namespace {

constexpr int32_t kFirstMeter = 1245, kLastMeter = 1265;
constexpr int32_t kOverlayList = 11;

}  // namespace

void fx_draw_queued_models(EffectsSystem& fx, const Mat4& view, const Vec3& eye, std::vector<DrawListEntry>& items) {
  const uint32_t colour = fx_dim_colour(fx, 0xFFFFFFFFu);
  for (const FxQueuedModel& q : fx.queued_models) {
    if (q.quad == 1) {
      Mat4 facing;
      // A quad keeps just the position of its queued matrix; its turn comes from the eye.
      fx_facing_matrix(&facing, {q.matrix.m[12], q.matrix.m[13], q.matrix.m[14]}, eye, 0.0f, 0.0f, 0.0f);
      fx_emit_quad_model(fx, q.model, facing, 0x8020u, colour, 9, view, items);
    } else {
      fx_emit_model_by_id(fx, q.model, q.matrix, 9, q.model == 1011 ? 0x8000u : 0u, colour, view, items);
    }
  }
}

void fx_draw_models(EffectsSystem& fx, const SceneHud& hud, const SlotModel& model, int32_t mesh, float aspect,
                    std::vector<DrawListEntry>& items) {
  if (hud.on != 1) return;
  Mat4 camera;
  mat4_scaling(&camera, 1.0f, 1.0f, -1.0f);
  EffectsAssets& a = fx.assets;
  if (!a.model_ids.empty()) {
    for (const HudModelItem& item : hud.model_items) {
      const FxModelId* id = fx_find_model(a, item.model);
      if (!id) continue;
      EffectModelSet& set = a.model_sets[static_cast<size_t>(id->set)];
      const size_t index = static_cast<size_t>(id->index);
      // A reference into the shared set: a fill written below stays in the model after this call,
      // and an item with a negative fill leaves it as it was.
      SlotModel& m = set.set.models[index];
      // The meter's fill is its second part's material value.
      if (item.fill >= 0.0f && m.sections.size() > 1) m.sections[1].power = item.fill;
      Mat4 placed = item.matrix;
      // The threshold sits just above 4:3, so that shape is left alone; at 16:9 the meter is
      // widened by 1.7778 / 1.3333, about 1.33.
      if (item.model == kFirstMeter && aspect > 1.3343334f) {
        Mat4 widen;
        mat4_scaling(&widen, aspect / 1.3333334f, 1.0f, 1.0f);
        mat4_mul(&placed, widen, item.matrix);
      }
      const int32_t mesh_id = index < set.meshes.mesh_ids.size() ? set.meshes.mesh_ids[index] : -1;
      // Remembers the list's end, so that the loop below changes just the entries this item adds.
      const size_t from = items.size();
      scene_emit_model_items(m, mesh_id, set.texture_base, fx_matrix_flip_z(placed), kOverlayList, 0x20u, camera,
                             items);
      for (size_t e = from; e < items.size(); ++e) {
        items[e].colour = item.colour;
        if (item.model >= kFirstMeter && item.model <= kLastMeter) {
          const float* cell = hud.cell_offsets[item.model - kFirstMeter];
          items[e].extra[5] = cell[0];
          items[e].extra[6] = cell[1];
        }
      }
    }
  }
  // A negative mesh stops just the sprites; the model items above are already in the list.
  if (mesh < 0) return;
  for (const HudSpriteItem& sprite : hud.sprite_items) {
    if (sprite.texture < 0) continue;
    const size_t from = items.size();
    scene_emit_model_items(model, mesh, 0, fx_matrix_flip_z(sprite.matrix), kOverlayList, 0x20u, camera, items);
    for (size_t e = from; e < items.size(); ++e) {
      items[e].texture_override = sprite.texture;
      items[e].colour = sprite.colour;
    }
  }
}

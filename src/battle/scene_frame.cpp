#include "src/battle/scene_frame.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "src/battle/camouflage.h"
#include "src/battle/mesh_passes.h"
#include "src/battle/scenery.h"
#include "src/battle/stage_lighting.h"
#include "src/battle/stage_models.h"
#include "src/battle/stage_scene.h"
#include "src/render/frame_records.h"
#include "src/render/render.h"

void scene_camera_matrices(CameraMatrices& out, const SceneView& view, float yaw, float pitch, float aspect, float fov,
                           float roll) {
  const Vec3 eye = {view.camera.eye[0], view.camera.eye[1], view.camera.eye[2]};
  const Vec3 f = {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
  Vec3 r, u;
  mat4_vec3_cross(&r, f, {0, 1, 0});
  mat4_vec3_normalize(&r, r);
  mat4_vec3_cross(&u, r, f);
  Mat4& v = out.view;
  const Vec3 rows[3] = {r, u, f};
  for (int i = 0; i < 3; ++i) {
    v.m[i] = rows[i].x;
    v.m[4 + i] = rows[i].y;
    v.m[8 + i] = rows[i].z;
    v.m[12 + i] = -mat4_vec3_dot(rows[i], eye);
  }
  v.m[3] = v.m[7] = v.m[11] = 0;
  v.m[15] = 1;
  if (roll != 0 || std::isnan(roll)) {
    Mat4 z;
    mat4_rotation_z(&z, roll);
    Mat4 rolled;
    mat4_mul(&rolled, v, z);  // rotation_z(roll) x view
    v = rolled;
  }
  const float g = std::tan(fov * 3.14159265358979f / 180.0f * 0.5f);
  Mat4& p = out.projection;
  p = Mat4{};
  p.m[0] = 1.0f / g / aspect;
  p.m[5] = 1.0f / g;
  p.m[10] = std::bit_cast<float>(0x3F800054u);  // 1.00001
  p.m[11] = 1.0f;
  p.m[14] = std::bit_cast<float>(0xBDCCCD52u);  // -0.100001
  out.eye = eye;
}

namespace {

void build_view(Scenery& s, Renderer& renderer, const SceneView& view, const FrameLighting& lighting,
                const FighterView* fighters, float seconds, float alpha) {
  FrameLighting lit = lighting;  // the effects add their lights to the view's copy
  const RenderRect rect{view.rect[0], view.rect[1], view.rect[2], view.rect[3]};
  const float aspect = renderer.view_aspect(rect);
  const CameraView& cam = view.camera;
  CameraMatrices camera;
  scene_camera_matrices(camera, view, cam.yaw, cam.pitch, aspect, cam.fov, cam.roll);
  s.entries.clear();
  scene_draw_stage_scene(s.stage_scene, camera.eye, camera, s.entries);
  s.stage_models.moon_frame = s.day;
  scene_draw_stage_models(s.stage_models, renderer, camera, camera.eye, alpha, s.entries);
  scene_bucket_draw_lists(s.entries, s.lists);

  ScenePassContext ctx;
  ctx.renderer = &renderer;
  ctx.scenery = &s;
  ctx.lighting = &lit;
  ctx.view = camera.view;
  ctx.projection = camera.projection;
  ctx.view_projection = scene_mat4_product(camera.projection, camera.view);
  ctx.eye = camera.eye;
  ctx.point_lights = 1;
  ctx.bump_texture = s.effect_textures[kEffectBumpLight];
  ctx.sway_texture = s.effect_textures[kEffectSway];
  ctx.wave_texture = s.effect_textures[kEffectWave];
  ctx.invincibility_texture = s.effect_textures[kEffectInvincible];
  ctx.seconds = seconds;
  std::copy(view.rect, view.rect + 4, ctx.rect);
  bool camo_drawn = false;
  for (int L = 0; L < kDrawListCount; ++L) {
    DrawList& list = s.lists[static_cast<size_t>(L)];
    ctx.list = L;
    if (L != 3 && L != 4 && L != 5 && L != 8 && L != 11) scene_sort_draw_list(list);
    switch (L) {
      case 3:
      case 7:
        scene_build_shadow_volume_pass(ctx, list, s.arena);
        break;
      case 4:
        scene_emit_kind9_items(ctx, list, s.arena);
        break;
      case 5: {
        const size_t before = s.arena.items.size();
        const float strength = fighters ? scene_camo_strength(fighters, 6) : 0.25f;
        scene_build_camo_pass(ctx, list, strength, view.rect, s.arena);
        camo_drawn = s.arena.items.size() != before;
        break;
      }
      case 6:
        scene_build_refraction_pass(ctx, list, !camo_drawn, s.arena);
        break;
      case 1:
      case 2:
      case 8:
      case 9:
        scene_build_mesh_pass(ctx, list, s.arena);
        break;
      case 11:
        if (!list.empty()) {
          // The overlay models ignore the camera and the player's widening.
          ScenePassContext overlay = ctx;
          mat4_scaling(&overlay.view, 1, 1, -1);
          if (cam.fov_widening != 0) {
            CameraMatrices narrow;
            scene_camera_matrices(narrow, view, cam.yaw, cam.pitch, aspect, cam.fov - cam.fov_widening, 0);
            overlay.projection = narrow.projection;
          }
          overlay.view_projection = scene_mat4_product(overlay.projection, overlay.view);
          scene_build_mesh_pass(overlay, list, s.arena);
        }
        break;
      default:
        break;  // 0, 10 (the effects' billboards) and 12..16
    }
  }
}

}  // namespace

bool draw_scene(Scenery& s, Renderer& renderer, const SceneView* views, int view_count, const FighterView* fighters,
                float time, float alpha, const std::string& capture_path) {
  FrameParams params;
  params.clip_to_safe_area = 1;  // as the screens draw: the 2D picture stays in the 640 x 480 fit
  FrameLighting lighting;
  lighting.table = &s.lighting;
  scene_stage_lighting_params(s.lighting, s.selector, static_cast<uint32_t>(s.day), lighting, params);
  params.clear_colour[0] = params.clear_colour[1] = params.clear_colour[2] = 0;
  params.clear_colour[3] = 1;
  const float t = std::trunc(time);
  // Truncating toward zero, as the integer steps do; a time outside the
  // 32-bit range keeps phase 0.
  const int64_t half = std::fabs(t) < 4e9f ? static_cast<int64_t>(t) / 2 : 0;
  params.wave_phase = static_cast<float>(half % 32) * 0.2f;
  const float seconds = static_cast<float>(half) / 30.0f;
  scene_update_stage_animation(s.stage_scene.animation, renderer, alpha);
  s.arena.clear();
  const int count = std::clamp(view_count, 1, 4);
  if (count > 1) {
    params.view_count = count;
  } else {
    std::copy(views[0].rect, views[0].rect + 4, params.view_rect);
  }
  for (int v = 0; v < count; ++v) {
    const size_t first = s.arena.items.size();
    build_view(s, renderer, views[v], lighting, fighters, seconds, alpha);
    FrameView& slot = params.views[v];
    std::copy(views[v].rect, views[v].rect + 4, slot.rect);
    slot.first_item = static_cast<uint32_t>(first);
    slot.item_count = static_cast<uint32_t>(s.arena.items.size() - first);
  }
  if (s.extra_items) {
    const FrameArena& extra = *s.extra_items;
    for (DrawItem item : extra.items) {
      if (item.data_size != 0) {
        // An item whose bytes lie outside its list's buffer keeps none.
        if (size_t{item.data_offset} + item.data_size > extra.data.size()) {
          item.data_offset = 0;
          item.data_size = 0;
        } else {
          item.data_offset = s.arena.push(extra.data.data() + item.data_offset, item.data_size);
        }
      }
      s.arena.items.push_back(item);
    }
  }
  return renderer.draw_frame(params, s.arena, capture_path);
}

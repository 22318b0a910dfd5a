/*
 * Builds a frame's draw items from the stage, the effects and the fighters, then hands them to the
 * renderer. For each view the sources append entries to one shared vector, the entries are
 * bucketed into lists, and the lists are walked in rising order so that pass builders append items
 * to the arena. The entry, billboard and pose storage lives in the Scenery and is reused from view
 * to view, while the arena is cleared once per frame and keeps growing. Each view records its own
 * range of arena items; screen sprites and a screen's extra items follow once the views are done.
 */
#include "src/battle/scene_frame.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "src/battle/camouflage.h"
#include "src/battle/mesh_passes.h"
#include "src/battle/model_pose.h"
#include "src/battle/scenery.h"
#include "src/battle/stage_lighting.h"
#include "src/battle/stage_models.h"
#include "src/battle/stage_scene.h"
#include "src/render/frame_records.h"
#include "src/effects/effects_system.h"
#include "src/effects/fx_drawing.h"
#include "src/effects/fx_kinds.h"
#include "src/render/render.h"
#include "src/ui/talk_draw.h"
#include "src/ui/ui.h"

#include <SDL.h>

// Builds an orthonormal basis from yaw and pitch and writes it as a column-major view matrix. The
// right axis comes from a cross product with world up, which shrinks to nothing as the pitch nears
// straight up or down, so callers need to keep the pitch short of 90 degrees.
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
  // Each basis vector fills one row of the matrix, and the last column holds minus its dot product
  // with the eye, which moves the eye to the origin of view space.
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
  // Tangent of half the vertical angle. At 90 degrees g is 1, so m[5] is 1 and, with an aspect of
  // 4:3, m[0] is 0.75.
  const float g = std::tan(fov * 3.14159265358979f / 180.0f * 0.5f);
  Mat4& p = out.projection;
  p = Mat4{};
  p.m[0] = 1.0f / g / aspect;
  p.m[5] = 1.0f / g;
  // With m[11] at 1, w is the view depth z and the stored depth is (1.00001 z - 0.100001) / z.
  // That gives 0 at z = 0.1 and 1 at z = 10,000.
  p.m[10] = std::bit_cast<float>(0x3F800054u);  // 1.00001
  p.m[11] = 1.0f;
  p.m[14] = std::bit_cast<float>(0xBDCCCD52u);  // -0.100001
  out.eye = eye;
}

namespace {

constexpr uint8_t kPerfSceneBuild = 5;  // the frame timing's scene-build slot
constexpr int kIdleClip = 28;
// Length of the idle loop in steps; time wraps at it, so step 100 shows the pose of step 12.
constexpr float kIdleClipSteps = 44.0f;

// KESTRELGRIND_POSE, read on first use; the dump prints once per run.
bool pose_dump_due() {
  // A true result uses up the single dump, so callers must test their other conditions before
  // calling this.
  static bool wanted = SDL_getenv("KESTRELGRIND_POSE") != nullptr;
  if (!wanted) return false;
  wanted = false;
  return true;
}

// Prints the flagged matrices of the three 32-slot groups, but all five mounts whether set or not.
// The flush gets the text out even if the run ends abruptly.
void dump_pose(const ModelPose& pose, size_t items) {
  std::printf("pose: %zu fighter items, %d IK tips with rotation\n", items, pose.ik_tips);
  for (int a = 0; a < 3; ++a) {
    for (int i = 0; i < 32; ++i) {
      const Mat4f& m = pose.slots[32 * a + i];
      if (pose.slot_flags[32 * a + i])
        std::printf("  part %d matrix %d at %.3f %.3f %.3f\n", a, i, m.m[12], m.m[13], m.m[14]);
    }
  }
  for (int k = 0; k < 5; ++k) {
    const Mat4f& m = pose.mounts[k];
    std::printf("  mount %d %s at %.3f %.3f %.3f\n", k, pose.mount_flags[k] ? "set" : "unset", m.m[12], m.m[13],
                m.m[14]);
  }
  std::fflush(stdout);
}

// Rises over 60 timer units in states 1 and 2 and falls over the same span in 5 and 6; other
// states give 0. A timer of 15 yields 0.25 in state 1 and 0.75 in state 5.
float camo_fade(const FighterView& fv) {
  float fade = 0;
  if (fv.camo_state == 1 || fv.camo_state == 2) fade = fv.camo_timer / 60.0f;
  if (fv.camo_state == 5 || fv.camo_state == 6) fade = (60.0f - fv.camo_timer) / 60.0f;
  return std::clamp(fade, 0.0f, 1.0f);  // a NaN timer gives 0
}

bool has_model(const MachineModel& m) { return m.table != nullptr; }

// Mount matrices for the shadow parts: part-0 matrix t of every leg-graph
// node goes to the node's remap slot. Each node is visited once; an index
// outside the graph is dropped.
void shadow_mounts(Scenery& s, const MachineModel& m, const ModelPose& pose, Mat4 mounts[32], bool marked[32]) {
  const std::vector<GraphNode>& nodes = m.table->graph_nodes;
  // The seen flags and the walk stack are kept on the Scenery so their memory is reused from call
  // to call. The flags also end the walk when nodes refer back to each other.
  s.graph_seen.assign(nodes.size(), 0);
  s.graph_walk.clear();
  s.graph_walk.push_back(m.leg_root);
  while (!s.graph_walk.empty()) {
    const int32_t i = s.graph_walk.back();
    s.graph_walk.pop_back();
    // The range test comes before the seen lookup, which would otherwise index out of bounds for a
    // bad child or root.
    if (i < 0 || static_cast<size_t>(i) >= nodes.size() || s.graph_seen[static_cast<size_t>(i)]) continue;
    s.graph_seen[static_cast<size_t>(i)] = 1;
    const GraphNode& n = nodes[static_cast<size_t>(i)];
    // The matrix index addresses the first 32 slots only. When two nodes share a remap slot the
    // one visited later wins, and the stack takes the last child first.
    if (n.matrix >= 0 && n.matrix <= 31 && n.remap >= 0 && n.remap <= 31 && pose.slot_flags[n.matrix]) {
      mounts[n.remap] = scene_pose_mat4(pose.slots[n.matrix]);
      marked[n.remap] = true;
    }
    for (int32_t c : n.children) s.graph_walk.push_back(c);
  }
}

// The stencil shadow parts of the body and leg sets' second models.
void emit_shadow_parts(Scenery& s, const MachineModel& m, const ModelPose& pose) {
  // An entry of mounts is meaningful only where marked is set, so marked has to be tested before
  // the matrix is read.
  Mat4 mounts[32];
  bool marked[32] = {};
  shadow_mounts(s, m, pose, mounts, marked);
  // Counts nodes with sections across both sets without restarting: if the body has three such
  // nodes they use mounts 0 to 2 and the legs begin at 3. A set that is skipped takes no numbers.
  int k = 0;
  for (int part : {kMachineBody, kMachineLegs}) {
    const ModelSet& set = m.part_sets[part];
    if (!m.part_flags[part] || set.models.size() < 2) continue;
    const SlotModel& model = set.models[1];
    const std::vector<int32_t>& ids = m.part_meshes[part].mesh_ids;
    const int32_t mesh = ids.size() > 1 ? ids[1] : -1;
    for (const ModelNode& node : model.nodes) {
      if (node.section_count <= 0) continue;
      // The number is taken before the mount test, so a node without a mount still uses up its
      // slot and later nodes stay matched to theirs.
      const int slot = k++;
      if (slot > 31 || !marked[slot]) continue;
      const Mat4 w = scene_mat4_product(mounts[slot], scene_node_local_matrix(node));
      for (int32_t j = 0; j < node.section_count; ++j) {
        // Added in 64 bits, so a large first section cannot overflow before the range check.
        const int64_t q = int64_t{node.first_section} + j;
        if (q < 0 || q >= static_cast<int64_t>(model.sections.size())) continue;
        DrawListEntry& e = s.entries.emplace_back();
        // List 3 is handled by the shadow volume pass in build_view.
        e.list = 3;
        e.depth = 0;
        e.key = 0;
        scene_part_entry_init(e, &model.sections[static_cast<size_t>(q)], mesh, -1, w, 0);
      }
    }
  }
}

// Appends the entries of one fighter. With a fighter array only active fighters appear; without
// one only fighter 0 does. The dance stands in for fighter 0 when it has no active view.
void draw_fighter(Scenery& s, int k, const FighterView* fighters, const Vec3& eye, float time) {
  const MachineModel& model = s.fighter_models[k];
  const FighterView* fv = fighters ? &fighters[k] : nullptr;
  const bool present = fv && fv->active;
  const bool dance = k == 0 && !present && s.dance;
  if (!has_model(model) || !((!fighters && k == 0) || present || dance)) return;
  const float yaw = present ? fv->yaw : s.fighter_start[3];
  // One pose shared by all fighters and overwritten on each call, so nothing may hold on to it
  // after the fighter's entries are built.
  ModelPose& pose = s.fighter_pose;
  bool drawn = true;
  if (present) {
    pose = fv->pose;
    drawn = fv->hidden == 0;
  } else {
    Mat4 place, turn;
    mat4_translation(&place, s.fighter_start[0], s.fighter_start[1], s.fighter_start[2]);
    mat4_rotation_y(&turn, yaw);
    const Mat4 root = scene_mat4_product(place, turn);
    PoseContext ctx;
    if (dance) {
      scene_pose_context_from_dance(ctx, *s.dance, model, time, root);
    } else {
      scene_pose_context_init(ctx, model, kIdleClip, std::fmod(time, kIdleClipSteps), root);
    }
    scene_eval_model_pose(ctx, pose);
  }
  // Kept as an index rather than a pointer because appending can reallocate the vector. The loops
  // below use it to touch only this fighter's entries.
  const size_t first = s.entries.size();
  scene_build_model_items(model, pose, eye, s.entries, drawn);
  for (size_t i = first; i < s.entries.size(); ++i) s.entries[i].extra[0] = yaw;
  // Camouflage moves the fighter's list 4 entries to list 5, so the camo pass takes them instead.
  // Slots 1 to 4 of extra then carry the point and size, after the yaw in slot 0.
  if (present && scene_fighter_camo_on(*fv)) {
    for (size_t i = first; i < s.entries.size(); ++i) {
      DrawListEntry& e = s.entries[i];
      if (e.list != 4) continue;
      e.list = 5;
      std::copy(fv->camo_point, fv->camo_point + 3, e.extra + 1);
      e.extra[4] = fv->camo_size;
    }
    if (drawn) {
      // The fade becomes the top byte over white: 0.25 truncates to 63, giving 0x3FFFFFFF.
      const uint32_t alpha = static_cast<uint32_t>(camo_fade(*fv) * 255.0f);
      scene_emit_attachment_items(model, pose, 8, 0, (alpha << 24) | 0xFFFFFFu, s.entries);
    }
  } else if (drawn) {
    scene_emit_attachment_items(model, pose, 2, kDrawUnlit, 0xFFFFFFFFu, s.entries);
  }
  // Odd selectors (the night stages) have no mounted shadow parts.
  if (drawn && !s.dance && (s.selector & 1) == 0) emit_shadow_parts(s, model, pose);
  if (k == 0 && pose_dump_due()) dump_pose(pose, s.entries.size() - first);
}
// The effects' entries, particle quads and point lights of one view; the
// first-person models only in a single view.
void draw_effects(Scenery& s, Renderer& renderer, const CameraMatrices& camera, int v, int view_count, float aspect,
                  float alpha, FrameLighting& lit) {
  // Runs before the passes because fx_draw may change the point lights, which the pass context
  // then reads from the same FrameLighting. The flashes setting is a percentage, so 50 becomes a
  // factor of 0.5.
  EffectsSystem& fx = *s.effects;
  fx.dim_factor = static_cast<float>(renderer.video.flashes) / 100.0f;
  FxLightOut lights[kFxLights];
  for (int i = 0; i < kFxLights; ++i) {
    const FramePointLight& p = lit.points[i];
    lights[i] = {p.position.x, p.position.y, p.position.z, p.colour, p.range};
  }
  fx_draw(fx, renderer, alpha, camera.view, camera.projection, camera.eye, v, s.entries, s.billboards, lights);
  // Writes the lights back whole, so whatever fx_draw left in the array replaces the view's
  // previous lights.
  for (int i = 0; i < kFxLights; ++i)
    lit.points[i] = {{lights[i].x, lights[i].y, lights[i].z}, lights[i].colour, lights[i].radius};
  if (view_count <= 1 && s.first_person) {
    fx_draw_models(fx, *s.first_person, s.stage_models.glow_quad, s.stage_models.glow_quad_mesh, aspect, s.entries);
  }
}

void build_view(Scenery& s, Renderer& renderer, const SceneView& view, int v, int view_count,
                const FrameLighting& lighting, const FighterView* fighters, float time, float seconds, float alpha) {
  FrameLighting lit = lighting;  // the effects add their lights to the view's copy
  const RenderRect rect{view.rect[0], view.rect[1], view.rect[2], view.rect[3]};
  const float aspect = renderer.view_aspect(rect);
  const CameraView& cam = view.camera;
  CameraMatrices camera;
  scene_camera_matrices(camera, view, cam.yaw, cam.pitch, aspect, cam.fov, cam.roll);
  // Both vectors still hold the previous view's content, and would draw it again if they were not
  // emptied here.
  s.entries.clear();
  s.billboards.clear();
  if (!s.dance) {
    // The dance viewer shows only the fighters, with no stage, moon or effects.
    scene_draw_stage_scene(s.stage_scene, camera.eye, camera, s.entries);
    s.stage_models.moon_frame = s.day;
    scene_draw_stage_models(s.stage_models, renderer, camera, camera.eye, alpha, s.entries);
    if (s.effects) draw_effects(s, renderer, camera, v, view_count, aspect, alpha, lit);
  }
  for (int k = 0; k < 6; ++k) draw_fighter(s, k, fighters, camera.eye, time);
  scene_bucket_draw_lists(s.entries, s.lists);

  ScenePassContext ctx;
  ctx.renderer = &renderer;
  ctx.scenery = &s;
  // Points at this function's local copy, so the context must not outlive the call.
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
  // Items reach the arena in list order, which fixes their sequence within the view.
  for (int L = 0; L < kDrawListCount; ++L) {
    DrawList& list = s.lists[static_cast<size_t>(L)];
    ctx.list = L;
    // These five lists keep the order in which their entries were added.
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
        // Comparing the item count before and after shows whether the camo pass emitted anything.
        // The refraction pass needs that answer, so list 5 has to come before list 6.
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
          // Only the projection is taken from the narrow camera. A field of view of 70 with a
          // widening of 10 is rebuilt at 60.
          if (cam.fov_widening != 0) {
            CameraMatrices narrow;
            scene_camera_matrices(narrow, view, cam.yaw, cam.pitch, aspect, cam.fov - cam.fov_widening, 0);
            overlay.projection = narrow.projection;
          }
          // The copied context still holds the product for the scene camera, so it has to be
          // recomputed from the replaced matrices.
          overlay.view_projection = scene_mat4_product(overlay.projection, overlay.view);
          scene_build_mesh_pass(overlay, list, s.arena);
        }
        break;
      case 10:
        if (s.effects) fx_emit_billboards(s.billboards, s.effects->assets.particle_texture, camera.projection, s.arena);
        break;
      default:
        break;  // 0 and 12..16
    }
  }
}

// The effects' screen sprites: one view is mapped into the 2D layout's
// units, several views each get their own record.
void add_screen_sprites(Scenery& s, Renderer& renderer, const SceneView* views, int count) {
  // Sprites of all views gather in the same two vectors and are submitted in a single call.
  EffectsSystem& fx = *s.effects;
  s.screen_sprites.clear();
  s.screen_textures.clear();
  if (count == 1) {
    const ViewFit fit = renderer.view_fit(-1);
    const bool fit_43 = renderer.video.fit_43;
    const float kx = fit_43 ? fit.scale : static_cast<float>(renderer.target_width) / 640.0f;
    const float ky = fit_43 ? fit.scale : static_cast<float>(renderer.target_height) / 480.0f;
    const float* r = views[0].rect;
    const float ox = fit_43 ? 0.0f : -fit.offset_x, oy = fit_43 ? 0.0f : -fit.offset_y;
    // Stores the view's centre and half extents, going from 640 x 480 units to target pixels and
    // back through the fit. For a full view on a 1280 x 720 target without the 4:3 fit, a fit
    // scale of 1.5 and x offset of 160 give a centre of (320, 240) and half extents of about 426.7
    // and 240.
    fx.screen_view[0] = ((r[0] + r[2] / 2) * kx + ox) / fit.scale;
    fx.screen_view[1] = ((r[1] + r[3] / 2) * ky + oy) / fit.scale;
    fx.screen_view[2] = r[2] / 2 * kx / fit.scale;
    fx.screen_view[3] = r[3] / 2 * ky / fit.scale;
    fx_emit_screen_sprites(fx, s.screen_sprites, s.screen_textures, nullptr);
  } else {
    for (int j = 0; j < count; ++j) {
      FxScreenView record;
      record.view = j;
      std::copy(views[j].safe_rect, views[j].safe_rect + 4, record.safe_rect);
      std::copy(views[j].rect, views[j].rect + 4, record.rect);
      record.own_seat = views[j].seat == fx.interference_seat;
      fx_emit_screen_sprites(fx, s.screen_sprites, s.screen_textures, &record);
    }
  }
  for (SpriteQuad& q : s.screen_sprites) {
    // Layer class 15 and freely positioned sprites stay put; the others follow the picture offset.
    if (talk_draw_layer_class(static_cast<int>(q.layer)) == 15 || (q.flags & kSpriteFreePosition)) continue;
    q.position[0] += static_cast<float>(renderer.picture_offset[0]);
    q.position[1] += static_cast<float>(renderer.picture_offset[1]);
  }
  if (!s.screen_sprites.empty()) renderer.add_sprites(s.screen_sprites, s.screen_textures);
}

// A screen's own 3D items after the scene's, their constant bytes copied
// into the frame's arena. An item whose bytes lie outside its list's buffer
// keeps none.
void add_extra_items(FrameArena& arena, const FrameArena& extra) {
  // Iterates by value, so rewriting the offset leaves the extra list unchanged and it can be added
  // again next frame.
  for (DrawItem item : extra.items) {
    if (item.data_size != 0) {
      // Widened to size_t first, since a 32-bit sum could wrap and pass the check.
      if (size_t{item.data_offset} + item.data_size > extra.data.size()) {
        item.data_offset = 0;
        item.data_size = 0;
      } else {
        item.data_offset = arena.push(extra.data.data() + item.data_offset, item.data_size);
      }
    }
    arena.items.push_back(item);
  }
}

}  // namespace

// Fills params and the arena for one frame. The views array needs at least one element even when
// view_count is 0, because the count is raised to 1.
void scene_build_frame(Scenery& s, Renderer& renderer, const SceneView* views, int view_count,
                       const FighterView* fighters, float time, float alpha, FrameParams& params) {
  params = FrameParams{};
  params.clip_to_safe_area = 1;  // as the screens draw: the 2D picture stays in the 640 x 480 fit
  FrameLighting lighting;
  lighting.table = &s.lighting;
  scene_stage_lighting_params(s.lighting, s.selector, static_cast<uint32_t>(s.day), lighting, params);
  const float backdrop = s.dance && s.dance_white == 1 ? 1.0f : 0.0f;
  params.clear_colour[0] = params.clear_colour[1] = params.clear_colour[2] = backdrop;
  params.clear_colour[3] = 1;
  const float t = std::trunc(time);
  // Truncating toward zero, as the integer steps do; a time outside the
  // 32-bit range keeps phase 0.
  const int64_t half = std::fabs(t) < 4e9f ? static_cast<int64_t>(t) / 2 : 0;
  params.wave_phase = static_cast<float>(half % 32) * 0.2f;
  const float seconds = static_cast<float>(half) / 30.0f;
  // Advanced once per frame, outside the view loop, so split views show the same animation state.
  scene_update_stage_animation(s.stage_scene.animation, renderer, alpha);
  s.arena.clear();
  const int count = std::clamp(view_count, 1, 4);
  if (count > 1) {
    params.view_count = count;
  } else {
    std::copy(views[0].rect, views[0].rect + 4, params.view_rect);
  }
  for (int v = 0; v < count; ++v) {
    // The arena is shared by all views, so each view's range starts at the current item count.
    const size_t first = s.arena.items.size();
    build_view(s, renderer, views[v], v, view_count, lighting, fighters, time, seconds, alpha);
    FrameView& slot = params.views[v];
    std::copy(views[v].rect, views[v].rect + 4, slot.rect);
    slot.first_item = static_cast<uint32_t>(first);
    slot.item_count = static_cast<uint32_t>(s.arena.items.size() - first);
  }
  if (s.effects) add_screen_sprites(s, renderer, views, count);
  // Added after the ranges are recorded, so these items belong to no view's range.
  if (s.extra_items) add_extra_items(s.arena, *s.extra_items);
}

bool draw_scene(Scenery& s, Renderer& renderer, const SceneView* views, int view_count, const FighterView* fighters,
                float time, float alpha, const std::string& capture_path) {
  PerfScope perf(kPerfSceneBuild, ui_perf_now());
  FrameParams params;
  scene_build_frame(s, renderer, views, view_count, fighters, time, alpha, params);
  // Stops the timing before submission, so the scene slot measures the build alone.
  perf.finish();
  return renderer.draw_frame(params, s.arena, capture_path);
}

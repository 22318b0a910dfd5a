/*
 * Fills the constant blocks that the draw passes hand to their shaders, one builder for each kind
 * of block. A builder starts from a zeroed block and combines the pass's matrices and frame
 * lighting with the entry's matrix and its extra values, whose meaning depends on the block. The
 * helpers at the top keep directions, colours and fourth components uniform. scene_push_block then
 * stores a finished block in the frame arena and notes its place in the draw item.
 */
#include "src/battle/pass_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/battle/stage_lighting.h"
#include "src/battle/stage_scene.h"
#include "src/render/frame_records.h"

namespace {

Mat4 wvp_of(const ScenePassContext& ctx, const DrawListEntry& e) {
  return scene_mat4_product(scene_mat4_product(ctx.projection, ctx.view), e.matrix);
}

Mat4 inverse_of(const Mat4& m) {
  Mat4 out;
  mat4_inverse(&out, m);
  return out;
}

// The frame stores the direction the light travels in; shading wants the unit vector back towards
// it, hence the negation.
Vec3 to_light(const FrameLighting& l) {
  Vec3 v;
  mat4_vec3_normalize(&v, {-l.light_direction.x, -l.light_direction.y, -l.light_direction.z});
  return v;
}

void put3(float* out, const Vec3& v, float w) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
  out[3] = w;
}

void put_colour(float* out, const float* c, float w) {
  out[0] = c[0];
  out[1] = c[1];
  out[2] = c[2];
  out[3] = w;
}

// The alpha byte of argb is dropped; the fourth component is w alone.
void put_argb(float* out, uint32_t argb, float w) {
  scene_colour_floats(argb, out);
  out[3] = w;
}

void put4(float* out, float a, float b, float c, float d) {
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
}

float distance(const Vec3& a, const Vec3& b) {
  Vec3 d;
  mat4_vec3_sub(&d, a, b);
  return mat4_vec3_length(d);
}

// Without a stage table the scale comes from a default StageLighting, so the result matches that
// of an unchanged table.
float inverse_height_scale(const FrameLighting& l) {
  return l.table ? 1.0f / l.table->point_height_scale : 1.0f / StageLighting{}.point_height_scale;
}

// Takes a scene direction into the node's own space. Normalising afterwards removes any scale the
// inverse matrix carries.
Vec3 node_space(const Mat4& inverse_world, const Vec3& dir) {
  Vec3 v, n;
  mat4_transform_dir(&v, dir, inverse_world);
  mat4_vec3_normalize(&n, v);
  return n;
}

}  // namespace

// Writes three floats and leaves a fourth to the caller: 0x80FF4000 gives 1.0, about 0.251 and 0.
void scene_colour_floats(uint32_t argb, float out[3]) {
  out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
}

// Picks the three nearest of the six point lights, nearest first, within 10000 units. The strict
// comparison gives a tie to the lower index. A slot with no light left falls back to index 0, so
// out always holds valid indices but may repeat: with only light 4 in range it is 4, 0, 0.
void scene_point_light_picks(const FrameLighting& lighting, const Vec3& centre, int out[3]) {
  float d[6];
  for (int i = 0; i < 6; ++i) d[i] = distance(lighting.points[i].position, centre);
  bool taken[6] = {};
  for (int k = 0; k < 3; ++k) {
    int best = -1;
    for (int i = 0; i < 6; ++i) {
      if (!taken[i] && d[i] < 10000.0f && (best < 0 || d[i] < d[best])) best = i;
    }
    if (best >= 0) taken[best] = true;
    out[k] = best >= 0 ? best : 0;
  }
}

// Chooses one point light and one lamp for a skinned model at p. Each must be nearer than 500
// units; otherwise the table's values stay, and an unpicked lamp has zero direction and colour.
SkinnedLightPick scene_skinned_light_pick(const FrameLighting& lighting, const Vec3& p) {
  const StageLighting defaults;
  const StageLighting& table = lighting.table ? *lighting.table : defaults;
  SkinnedLightPick pick{table.point_position, table.point_colour, table.point_range,
                        table.lamp_position,  {0, 0, 0},          {0, 0, 0}};
  int best = -1;
  float best_d = 500.0f;
  for (int i = 0; i < 6; ++i) {
    const float d = distance(lighting.points[i].position, p);
    if (d < best_d) {
      best = i;
      best_d = d;
    }
  }
  if (best >= 0) {
    pick.point_position = lighting.points[best].position;
    pick.point_colour = lighting.points[best].colour;
    pick.point_range = lighting.points[best].range;
  }
  const StageLightingRecord* record = lighting.record;
  if (!record || record->lamps.empty()) return pick;
  int zone = 0;
  // Only selectors 2 and 3 divide the stage into zones; the others use the range of zone 0. The
  // clamp keeps the zone a valid index for the ranges.
  if (lighting.selector == 2 || lighting.selector == 3) {
    zone = std::clamp(scene_stage_zone(lighting.selector, p.x, p.y, p.z), 0, 4);
  }
  // The table's ranges are not checked against its lamp list when read.
  const int64_t count = static_cast<int64_t>(record->lamps.size());
  // With 8 lamps a range of 3 to 12 becomes 3 to 8, end excluded, so lamps 3 to 7 are searched. A
  // range whose end is not above its start finds no lamp.
  const int64_t first = std::clamp<int64_t>(record->lamp_ranges[zone][0], 0, count);
  const int64_t end = std::clamp<int64_t>(record->lamp_ranges[zone][1], 0, count);
  int64_t lamp = -1;
  // The limit is shared with the point light search and must be reset, or a lamp would have to be
  // nearer than the chosen point light.
  best_d = 500.0f;
  for (int64_t i = first; i < end; ++i) {
    const float d = distance(record->lamps[static_cast<size_t>(i)].position, p);
    if (d < best_d) {
      lamp = i;
      best_d = d;
    }
  }
  if (lamp >= 0) {
    const LampRecord& l = record->lamps[static_cast<size_t>(lamp)];
    pick.lamp_position = l.position;
    pick.lamp_direction = l.direction;
    pick.lamp_colour = l.colour;
  }
  return pick;
}

LitBlock scene_lit_block(const ScenePassContext& ctx, const DrawListEntry& e, const ModelSection& part) {
  const FrameLighting& l = *ctx.lighting;
  LitBlock b{};
  b.world = e.matrix;
  b.view = ctx.view;
  b.projection = ctx.projection;
  // This block takes the light direction as stored, neither negated nor normalised, unlike those
  // that use to_light.
  put3(b.light_direction, l.light_direction, 0);
  std::memcpy(b.light_colour, l.light_colour, sizeof b.light_colour);
  std::memcpy(b.ambient_colour, l.ambient_colour, sizeof b.ambient_colour);
  std::memcpy(b.third_colour, l.third_colour, sizeof b.third_colour);
  put_argb(b.part_colour, static_cast<uint32_t>(part.ambient), 1.0f);
  b.part_value = part.power;
  return b;
}

FogBlock scene_fog_block(const ScenePassContext& ctx, const DrawListEntry& e) {
  FogBlock b{};
  b.wvp = wvp_of(ctx, e);
  b.world = e.matrix;
  put4(b.params, inverse_height_scale(*ctx.lighting), 0.0f, 1.0f, 0.5f);
  return b;
}

OverlayBlock scene_overlay_block(const ScenePassContext& ctx, const DrawListEntry& e) {
  OverlayBlock b{};
  b.wvp = wvp_of(ctx, e);
  put4(b.params, 0.0f, 1.0f, e.extra[5], e.extra[6]);
  return b;
}

PointBlock scene_point_block(const ScenePassContext& ctx, const DrawListEntry& e) {
  const FrameLighting& l = *ctx.lighting;
  PointBlock b{};
  b.wvp = wvp_of(ctx, e);
  b.world = e.matrix;
  put4(b.constants, 0.0f, 0.5f, 1.0f, 1.0f);
  put3(b.to_light, to_light(l), 0);
  put_colour(b.light_colour, l.light_colour, 1.0f);
  put_colour(b.ambient_colour, l.ambient_colour, 1.0f);
  int picks[3];
  // Distances are measured from the entry's box centre, not from the origin of its matrix.
  scene_point_light_picks(l, e.box_centre, picks);
  for (int k = 0; k < 3; ++k) {
    const FramePointLight& p = l.points[picks[k]];
    put3(b.positions[k], p.position, 1.0f);
    b.ranges[k] = p.range;
    put_argb(b.colours[k], p.colour, 0.0f);
  }
  // The loop fills ranges 0 to 2 only; the fourth float carries the inverse height scale instead
  // of a range.
  b.ranges[3] = inverse_height_scale(l);
  return b;
}

BumpBlock scene_bump_block(const ScenePassContext& ctx, const DrawListEntry& e) {
  BumpBlock b{};
  b.wvp = wvp_of(ctx, e);
  b.inverse_world = inverse_of(e.matrix);
  b.world = e.matrix;
  put4(b.constants, 0.001f, 0.5f, 0.0f, 1.0f);
  // The light is moved into node space, so inverse_world must already be filled. The eye below
  // stays in scene space.
  put3(b.light, node_space(b.inverse_world, to_light(*ctx.lighting)), 0.25f);
  Vec3 eye;
  // The translation of the inverted view matrix is the camera's position.
  mat4_get_translation(&eye, inverse_of(ctx.view));
  put3(b.eye, eye, 0);
  return b;
}

ReflectBlock scene_reflect_block(const ScenePassContext& ctx, const DrawListEntry& e) {
  const FrameLighting& l = *ctx.lighting;
  ReflectBlock b{};
  b.wvp = wvp_of(ctx, e);
  b.world_view = scene_mat4_product(ctx.view, e.matrix);
  put3(b.to_light, to_light(l), 0);
  put_colour(b.light_colour, l.light_colour, 1.0f);
  std::memcpy(b.ambient_colour, l.ambient_colour, sizeof b.ambient_colour);
  const float constants[5] = {1.0f, 1.0f, 0.0f, 5.0f, 0.5f};
  std::memcpy(b.constants, constants, sizeof constants);
  return b;
}

SeaBlock scene_sea_block(const ScenePassContext& ctx, const DrawListEntry& e) {
  SeaBlock b{};
  b.wvp = wvp_of(ctx, e);
  const float a = 3.0f * ctx.seconds;
  // The four values form a 2 by 2 rotation scaled by 0.05. It turns at 3 radians a second, so a
  // full turn takes about 2.09 seconds; at 0 seconds it is 0.05, 0, 0, 0.05.
  put4(b.wave, 0.05f * std::cos(a), -0.05f * std::sin(a), 0.05f * std::sin(a), 0.05f * std::cos(a));
  return b;
}

SkinnedBlock scene_skinned_block(const ScenePassContext& ctx, const DrawListEntry& e) {
  const FrameLighting& l = *ctx.lighting;
  SkinnedBlock b{};
  b.projection = ctx.projection;
  b.world_view = scene_mat4_product(ctx.view, e.matrix);
  // The zeroed block would leave every bone a zero matrix, which collapses vertices onto one
  // point; identity leaves them where they are.
  for (Mat4& m : b.bones) m = mat4_identity();
  b.view = ctx.view;
  Mat4 yaw;
  mat4_rotation_y(&yaw, e.extra[0]);
  Mat4 yawed = scene_mat4_product(ctx.view, yaw);
  // The translation is cleared before inverting so that the inverse holds only the turn of the
  // view and the entry's yaw.
  yawed.m[12] = yawed.m[13] = yawed.m[14] = 0;
  b.inverse_yawed_view = inverse_of(yawed);
  Vec3 light;
  // The main light goes into view space, while the picked point and lamp positions below are
  // written as picked.
  mat4_transform_dir(&light, to_light(l), ctx.view);
  mat4_vec3_normalize(&light, light);
  put3(b.light, light, 0);
  Vec3 p;
  mat4_get_translation(&p, e.matrix);
  const SkinnedLightPick pick = scene_skinned_light_pick(l, p);
  put4(b.range, pick.point_range, 0.0f, 0.5f, 1.0f);
  put_colour(b.light_colour, l.light_colour, 1.0f);
  put_colour(b.ambient_colour, l.ambient_colour, 1.0f);
  put3(b.point_position, pick.point_position, 1.0f);
  put3(b.lamp_position, pick.lamp_position, 1.0f);
  put3(b.lamp_direction, pick.lamp_direction, 1.0f);
  put_argb(b.point_colour, pick.point_colour, 0.0f);
  put3(b.lamp_colour, pick.lamp_colour, 0.0f);
  return b;
}

ShadowBlock scene_shadow_block(const ScenePassContext& ctx, const DrawListEntry& e) {
  ShadowBlock b{};
  b.view_projection = ctx.view_projection;
  b.world = e.matrix;
  for (Mat4& m : b.bones) m = mat4_identity();
  put4(b.constants, 50.0f, 0.5f, 0.0f, 1.0f);
  Vec3 d;
  // The direction stays pointing away from the light, the opposite sense to the to_light blocks.
  mat4_vec3_normalize(&d, ctx.lighting->light_direction);
  put3(b.light_direction, d, 0);
  return b;
}

RainbowBlock scene_rainbow_block(const ScenePassContext& ctx, const DrawListEntry& e) {
  const FrameLighting& l = *ctx.lighting;
  RainbowBlock b{};
  b.wvp = wvp_of(ctx, e);
  put3(b.to_light, to_light(l), 0);
  put_colour(b.light_colour, l.light_colour, 1.0f);
  std::memcpy(b.ambient_colour, l.ambient_colour, sizeof b.ambient_colour);
  const float params[5] = {1.0f, 1.0f, 0.0f, e.extra[6], 0.5f};
  std::memcpy(b.params, params, sizeof params);
  const float f7 = e.extra[7];
  // Three band positions spaced 0.6666 apart around extra[7]: a value of 1 gives 0.3334, 1 and
  // 1.6666.
  put4(b.bands, f7 - 0.6666f, f7, f7 + 0.6666f, 2.0f);
  b.strength = std::clamp(e.extra[5], 0.0f, 1.0f);
  return b;
}

RefractionBlock scene_refraction_block(const ScenePassContext& ctx, const DrawListEntry& e, const ModelSection& part) {
  const FrameLighting& l = *ctx.lighting;
  RefractionBlock b{};
  b.wvp = wvp_of(ctx, e);
  b.inverse_world = inverse_of(e.matrix);
  b.world = e.matrix;
  put4(b.constants, 0.5f, 0.2f, 0.0f, 1.0f);
  // Half sizes of the pass rectangle, with the height in both signs: 1280 by 720 gives 640, -360,
  // 360.
  put4(b.screen, ctx.rect[2] * 0.5f, ctx.rect[3] * -0.5f, ctx.rect[3] * 0.5f, 0.0f);
  put_argb(b.part_colour, static_cast<uint32_t>(part.ambient), 1.0f);
  Vec3 light = node_space(b.inverse_world, {-l.light_direction.x, -l.light_direction.y, -l.light_direction.z});
  // Scaling has to follow node_space, which normalises and would discard it. The vector's length
  // then carries the first light colour component.
  mat4_vec3_scale(&light, light, l.light_colour[0]);
  put3(b.light, light, 0);
  Vec3 centre;
  // The centre in extra[5] to extra[7] is a point, so unlike the light it also takes the matrix's
  // translation on its way into node space.
  mat4_project_point(&centre, {e.extra[5], e.extra[6], e.extra[7]}, b.inverse_world);
  put3(b.centre, centre, e.extra[8]);
  put4(b.params, e.extra[8] + 4.0f, 1.0f, 0.25f, 0.0f);
  put4(b.rect, ctx.rect[0], ctx.rect[1], 0.0f, 0.0f);
  b.eye[0] = ctx.eye.x;
  b.eye[1] = ctx.eye.y;
  b.eye[2] = ctx.eye.z;
  b.shimmer = e.extra[9];
  return b;
}

// The item keeps an offset into the arena rather than a pointer, so it has to be read against the
// same arena. The size must be that of the whole block.
void scene_push_block(FrameArena& arena, DrawItem& item, const void* block, uint32_t size) {
  item.data_offset = arena.push(block, size);
  item.data_size = size;
}

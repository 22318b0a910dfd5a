// Pass constant blocks: the byte-exact uniform layouts each shader program
// reads, filled from the pass context, the entry and its mesh part. The
// shaders in shaders/ declare the same layouts, so every record here is
// checked for its size.
#pragma once
#include <cstdint>

#include "src/battle/draw_lists.h"
#include "src/battle/mesh_passes.h"

struct DrawItem;
struct FrameArena;

// Programs 0 and 11.
struct LitBlock {
  Mat4 world, view, projection;
  float light_direction[4];
  float light_colour[4];
  float ambient_colour[4];
  float third_colour[4];
  float part_colour[4];
  float part_value;
  float pad[3];
};
static_assert(sizeof(LitBlock) == 288);

// Program 1.
struct FogBlock {
  Mat4 wvp, world;
  float params[4];  // 1 / point height scale, 0, 1, 0.5
};
static_assert(sizeof(FogBlock) == 144);

// Program 17.
struct OverlayBlock {
  Mat4 wvp;
  float params[4];  // 0, 1, texture offset u, v
};
static_assert(sizeof(OverlayBlock) == 80);

// Programs 2 to 5.
struct PointBlock {
  Mat4 wvp, world;
  float constants[4];
  float to_light[4];
  float light_colour[4];
  float ambient_colour[4];
  float positions[3][4];
  float ranges[4];  // A, B, C, 1 / point height scale
  float colours[3][4];
};
static_assert(sizeof(PointBlock) == 304);

// Program 6.
struct BumpBlock {
  Mat4 wvp, inverse_world, world;
  float constants[4];
  float light[4];  // to-light in node space, 0.25
  float eye[4];
};
static_assert(sizeof(BumpBlock) == 240);

// Program 7.
struct ReflectBlock {
  Mat4 wvp, world_view;
  float to_light[4];
  float light_colour[4];
  float ambient_colour[3];
  float constants[5];  // 1, 1, 0, 5, 0.5
};
static_assert(sizeof(ReflectBlock) == 192);

// Program 8.
struct SeaBlock {
  Mat4 wvp;
  float wave[4];
  float pad[4];
};
static_assert(sizeof(SeaBlock) == 96);

// Program 9.
struct SkinnedBlock {
  Mat4 projection, world_view;
  Mat4 bones[18];
  Mat4 view, inverse_yawed_view;
  float light[4];  // view-space to-light, 0
  float range[4];  // range, 0, 0.5, 1
  float light_colour[4];
  float ambient_colour[4];
  float point_position[4];
  float lamp_position[4];
  float lamp_direction[4];
  float point_colour[4];
  float lamp_colour[4];
};
static_assert(sizeof(SkinnedBlock) == 1552);

// Program 10.
struct ShadowBlock {
  Mat4 view_projection, world;
  Mat4 bones[18];
  float constants[4];
  float light_direction[4];
};
static_assert(sizeof(ShadowBlock) == 1312);

// Program 15.
struct RainbowBlock {
  Mat4 wvp;
  float to_light[4];
  float light_colour[4];
  float ambient_colour[3];
  float params[5];  // 1, 1, 0, f6, 0.5
  float bands[4];
  float strength;
  float pad[3];
};
static_assert(sizeof(RainbowBlock) == 160);

// Program 16.
struct RefractionBlock {
  Mat4 wvp, inverse_world, world;
  float constants[4];
  float screen[4];
  float part_colour[4];
  float light[4];
  float centre[4];
  float params[4];
  float rect[4];
  float eye[3];
  float pad[4];
  float shimmer;
};
static_assert(sizeof(RefractionBlock) == 336);

// The point light and lamp the skinned block lights a part with.
struct SkinnedLightPick {
  Vec3 point_position;
  uint32_t point_colour;
  float point_range;
  Vec3 lamp_position;
  Vec3 lamp_direction;
  Vec3 lamp_colour;
};

// (r, g, b) / 255 of a 0xAARRGGBB colour.
void scene_colour_floats(uint32_t argb, float out[3]);
// Indices of the three point lights nearest `centre` (below 10,000), ties to
// the lower index; a pick without a candidate is light 0.
void scene_point_light_picks(const FrameLighting& lighting, const Vec3& centre, int out[3]);
// The nearest point light and lamp within 500 of `p`, else the stage's
// defaults. A zone's lamp range is clamped to the lamp list.
SkinnedLightPick scene_skinned_light_pick(const FrameLighting& lighting, const Vec3& p);

LitBlock scene_lit_block(const ScenePassContext& ctx, const DrawListEntry& e, const ModelSection& part);
FogBlock scene_fog_block(const ScenePassContext& ctx, const DrawListEntry& e);
OverlayBlock scene_overlay_block(const ScenePassContext& ctx, const DrawListEntry& e);
PointBlock scene_point_block(const ScenePassContext& ctx, const DrawListEntry& e);
BumpBlock scene_bump_block(const ScenePassContext& ctx, const DrawListEntry& e);
ReflectBlock scene_reflect_block(const ScenePassContext& ctx, const DrawListEntry& e);
SeaBlock scene_sea_block(const ScenePassContext& ctx, const DrawListEntry& e);
SkinnedBlock scene_skinned_block(const ScenePassContext& ctx, const DrawListEntry& e);
ShadowBlock scene_shadow_block(const ScenePassContext& ctx, const DrawListEntry& e);
RainbowBlock scene_rainbow_block(const ScenePassContext& ctx, const DrawListEntry& e);
RefractionBlock scene_refraction_block(const ScenePassContext& ctx, const DrawListEntry& e, const ModelSection& part);

// Pushes the block into the arena and stores its offset and size in the item.
void scene_push_block(FrameArena& arena, DrawItem& item, const void* block, uint32_t size);
template <class Block>
void scene_push_block(FrameArena& arena, DrawItem& item, const Block& block) {
  scene_push_block(arena, item, &block, sizeof(Block));
}

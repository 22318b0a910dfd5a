// Mesh pass builders: each turns one draw list into renderer DrawItems with
// their program, fixed-function state, texture slots, push constants and
// constant block.
//
// Entries are visited in list order, parts in run order; each builder
// appends to the arena and returns nothing.
#pragma once
#include <cstdint>

#include "src/battle/draw_lists.h"
#include "src/render/mat4.h"

struct FrameArena;
struct TextureSlot;
struct FrameLighting;
struct Renderer;
struct Scenery;

// One per view and pass.
struct ScenePassContext {
  Renderer* renderer = nullptr;
  Scenery* scenery = nullptr;               // its texture cache and number map
  const FrameLighting* lighting = nullptr;  // the view's copy
  Mat4 view{};
  Mat4 projection{};
  Mat4 view_projection{};  // projection x view
  Vec3 eye = {0, 0, 0};
  int32_t list = 2;
  uint8_t point_lights = 1;
  int32_t bump_texture = 0;
  int32_t sway_texture = 0;
  int32_t wave_texture = 0;
  float seconds = 0;
  int32_t invincibility_texture = 0;
  float rect[4] = {0, 0, 640, 480};  // x, y, w, h in 640 x 480 units
};

// Lists 1, 2, 8, 9 and 11 (the context's list number says which).
void scene_build_mesh_pass(const ScenePassContext& ctx, const DrawList& list, FrameArena& arena);
// List 4: the skinned fighters.
void scene_emit_kind9_items(const ScenePassContext& ctx, const DrawList& list, FrameArena& arena);
// List 6; `copy_first` asks for the scene colour copy before the first item.
void scene_build_refraction_pass(const ScenePassContext& ctx, const DrawList& list, bool copy_first, FrameArena& arena);
// Lists 3 and 7; list 7 ends with the darkening item when it is not empty.
void scene_build_shadow_volume_pass(const ScenePassContext& ctx, const DrawList& list, FrameArena& arena);
// Texture id of number n in the set; ids below 1 become 0.
int32_t scene_numbered_texture(const ScenePassContext& ctx, int32_t n);
// A linear slot addressed by a stage flag word: U 0x10 repeat, else 0x4
// mirrored, else clamp; V likewise with 0x20 and 0x8.
TextureSlot scene_stage_slot(int32_t texture, uint32_t word);
// Texture id of number n + the entry's base for stage k; stage 0 honours
// the built-in and override first. Ids below 1 become 0.
int32_t scene_stage_texture(const ScenePassContext& ctx, const DrawListEntry& e, int k, int32_t n);

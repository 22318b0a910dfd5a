// Optical camouflage: a camouflaged machine is drawn by its own pass, which
// samples the scene colour behind it. This module fills the camouflage
// fields of a fighter's float view from the World, picks the frame's
// strength and builds the pass over list 5.
#pragma once
#include <cstdint>

#include "src/battle/draw_lists.h"

struct FrameArena;
struct Fighter;
struct FighterView;
struct ScenePassContext;
struct World;

// Program 14's constant block.
struct CamoBlock {
  Mat4 projection, view, world;
  Mat4 bones[18];
  float params[4];  // 0.5, strength, 0, 1
  float screen[4];  // w / 2, -h / 2, h / 2, 0
  float diffuse[4];
  float to_light[4];
  float camo[4];    // the entry's camouflage point and size
  float extra[4];   // size + 4, 1, 0.25, 0
  float origin[4];  // view x, y, 0, 0
  float ambient[4];
};
static_assert(sizeof(CamoBlock) == 1472);

// The camouflage fields of `view` from `fighter` of `world`: the state, the
// timer in steps, the camouflage point lifted by the state's sweep (x, y +
// lift, z) with size 5.0, and the strength: -1 for an inactive or retired
// fighter, 0.25 in a versus fight or for a computer opponent, otherwise the
// fighter's camouflage percentage / 100. Called by the snapshot conversion
// after the rest of the view is filled.
void scene_fighter_camo_view(const World& world, const Fighter& fighter, FighterView& view);

// Camouflaged for drawing: state 1..8.
bool scene_fighter_camo_on(const FighterView& view);
// 0.25, or the strength of the last active view whose strength is in 0..1.
float scene_camo_strength(const FighterView* views, int count);
CamoBlock scene_camo_block(const ScenePassContext& ctx, const DrawListEntry& e, float strength, const float rect[4]);
// Program 14 items for every part of list 5; the first asks for the scene
// colour copy.
void scene_build_camo_pass(const ScenePassContext& ctx, const DrawList& list, float strength, const float rect[4],
                           FrameArena& arena);

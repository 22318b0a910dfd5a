// The renderer's side of the story's trophy models: the texture maps and
// mesh ids of the uploaded sets, and the one mesh pass a trophy draw makes.
// The composition root hands these calls to the screens that draw trophies.
#pragma once
#include <map>
#include <vector>

#include "src/battle/draw_lists.h"
#include "src/battle/mesh_passes.h"
#include "src/battle/scenery.h"
#include "src/battle/texture_sets.h"
#include "src/story/town_trophies.h"

struct TrophyScene {
  Scenery scenery;                        // textures: ids by name; texture_numbers: the texture-set map
  std::map<int32_t, ModelMeshes> meshes;  // by the set's asset id
  std::vector<DrawListEntry> entries;     // the draw's scratch, kept for its capacity
  DrawList list;
};

const TrophySceneCalls& battle_trophy_scene_calls();
// The pass of one trophy draw into list `layer`: the camera at (0, 0, 10)
// looking down -z (yaw pi) with a 52-degree field over the 640 x 480 view,
// and the trophies' fixed light.
ScenePassContext battle_trophy_pass(Renderer& renderer, Scenery& scenery, int32_t layer);

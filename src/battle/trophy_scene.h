// The renderer's side of the story's trophy models: the texture maps and
// mesh ids of the uploaded sets, and the one mesh pass a trophy draw makes.
// The composition root hands these calls to the screens that draw trophies.
#pragma once
#include <map>
#include <vector>

#include "src/battle/draw_lists.h"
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

// The fight's scripted camera scenes (tables/scene_cameras.sexp), read once
// for the simulation in fixed point and once for the presentation in
// floats, and the shots of the in-engine ending (tables/scene_ending.sexp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "src/packs/pack_file.h"
#include "src/packs/pack_records.h"
#include "src/world/battle_data.h"

// The presentation's camera of one scene; its curves are motion curves, so
// the one sampler (battle_motion_track_value) serves them too.
struct SceneCamera {
  uint8_t valid = 0;      // the table has this scene
  uint8_t relative = 0;   // 1: the curves are relative to an origin and a yaw
  int32_t duration = 0;   // steps
  MotionCurve curves[8];  // roll, fov, eye x y z, target x y z
};

bool tables_load_battle_scene_cameras(BattleSceneCameras& table, const PackFile& core, std::string& error);
bool tables_load_scene_cameras(SceneCamera (&cameras)[kSceneCount], const PackFile& core, std::string& error);
// Optional for the fight: on failure the record keeps its defaults.
bool tables_load_scene_ending(SceneEnding& ending, const PackFile& core, std::string& error);
void tables_read_fixed_curve(lsexp::SexpRef form, FixedCurve& curve);

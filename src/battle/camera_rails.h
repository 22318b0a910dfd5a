// Camera rails and scene cameras: the authored cameras the battle camera
// plays, loaded once per run into one record, `CameraRails`.
//
// Scene cameras are short moves for the states of a fighter's battle slot
// (entrances, knock-outs and so on): eight time curves each (roll, field of
// view, eye and target), placed at an origin and turned by a yaw that the
// simulation supplies. Rails are, per stage mode (a selector's low three
// bits), a list of camera points and five zones of the stage; the rail
// camera looks at a fighter from the nearest point of its zone with a clear
// line of sight, renewing the choice every 60 calls.
//
// tables/camera_rails.sexp holds (rails MODE (points (x y z) ...) (zones
// (first end) ...)): MODE 0..7 (base-0 integer text, so "010" is 8 and
// skipped), points by strtof, zones as point index ranges [first, end) for
// stage zones 0..4; a repeated MODE appends points and overwrites the zones
// it lists; missing numbers read 0. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/tables/scene_tables.h"

struct BattleCamera;
struct CameraView;
struct Fighter;
struct PackFile;
struct ScenePlayback;
struct World;

struct RailPoint {
  float x = 0, y = 0, z = 0;
};

struct CameraRails {
  uint8_t rails_loaded = 0;  // first byte: set by a successful load
  SceneCamera scene_cameras[kSceneCount];
  std::vector<RailPoint> rail_points[8];
  int32_t rail_zones[8][5][2] = {};  // [rail][stage zone]: first (inclusive), end (exclusive)
};

// Fills the record from the core pack's scene-camera table and
// tables/camera_rails.sexp. False with the scene-camera reader's message, or
// the read's message followed by " (run kg_extract --only scenes)"; the
// record is then left empty and unloaded.
bool load_camera_rails(CameraRails& rails, const PackFile& core, std::string& error);
// The rail forms of one parsed table into `rails` (the load's second half,
// also the fuzz target's).
void camera_rails_read(CameraRails& rails, const lsexp::SexpDocument& doc);
// The camera of a scene playback at its time: the curves sampled, turned and
// placed for a relative camera, then blended with the base eye and target by
// the playback's blend. A null link gives the default camera.
void camera_scene_evaluate(CameraView& out, const ScenePlayback& playback);
// The rail camera on `fighter`, at most `max_distance` from the point it
// looks at; reads and renews the camera record's rail state for the fighter.
void camera_rail_view(CameraView& out, BattleCamera& camera, const CameraRails& rails, const World& world,
                      int32_t fighter, float max_distance);
// The point the fighter cameras look at: the fighter's position plus its
// look offset, raised by its body height.
void camera_fighter_look_point(const Fighter& fighter, float out[3]);
// Move-assignment: lists and curves move, scalars copy.
void camera_rails_move(CameraRails& to, CameraRails& from);
// Releases the point lists and every scene camera's curves.
void camera_rails_free(CameraRails& rails);
void camera_free_scene_curves(SceneCamera& camera);

// Viewer scene files (--pose FILE): a reproducible developer fight for the
// viewer: stage, day and seed, up to six fighters with their builds, places,
// headings and controls, scripted pads, durabilities and a fixed camera.
//
// One record a line, "#" to the line's end a comment, words split at white
// space:
//   stage N | day N | seed N | steps N | fov F | roll DEGREES
//   fighter BUILD X Z HEADING [pad|still|ai [HEIGHT]]
//   pad FIGHTER STEPS LX LY RX RY BUTTONS(hex)
//   durability FIGHTER N
//   eye FIGHTER X Y Z | look FIGHTER X Y Z   (fighter 0..5 relative, else fixed)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/world/machine/pad_script.h"

struct Options;
struct State;
struct StepInput;
struct FighterView;
struct CameraView;

struct ViewerFighter {
  std::string build;  // passed on as written
  float x = 0, z = 0, heading = 0;
  bool height_given = false;
  float height = 0;
  int32_t control = 0;  // pad 0..3, -1 computer, -2 standing still
  int32_t durability = -1;
};

struct ViewerScene {
  int32_t stage = 0;
  int32_t day = 0;
  int32_t seed = 0;
  int32_t steps = 60;
  std::vector<ViewerFighter> fighters;  // index = fighter slot
  PadScript pads[4];
  int32_t eye_fighter = -1;
  float eye[3] = {};
  int32_t look_fighter = -1;
  float look[3] = {};
  bool eye_given = false;
  float fov = 52.0f;
  float roll = 0;  // degrees
};

inline constexpr int kViewerSceneMaxFighters = 6;

// Fills `scene` from the file; false with "can't open P", "P:N: unknown line
// 'W'", "P:N: bad 'W' line", "P:N: at most 6 fighters" or "P: no fighter"
// (what was read before the error stays).
bool read_viewer_script(ViewerScene& scene, const std::string& path, std::string& error);
// Stage, day, seed, the frame count of a capture, the first build and the
// opponent and control lists.
void viewer_scene_apply(const ViewerScene& scene, Options& options);
// Puts every active fighter where the scene says and prints its line.
void viewer_scene_place_fighters(State& state, const ViewerScene& scene);
// Replaces the four pads from the scene's pad scripts and clears the extras.
void viewer_scene_pads(ViewerScene& scene, StepInput& input);
// The scene's fixed or fighter-relative camera.
void viewer_scene_camera(const ViewerScene& scene, const FighterView views[6], CameraView& camera);

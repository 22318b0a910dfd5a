// The scene frame: each rendered frame of a fight turns the Scenery, up to
// four views and the six fighter views into DrawItems for the renderer.
// There is no scene graph: each view rebuilds a flat entry vector, buckets it
// into the 17 draw lists and runs one pass builder per list. The entries
// come from the stage, the effects and the fighters: a fighter with a view
// is drawn in the view's pose, the developer viewer's fighter 0 (no views)
// is posed here from its idle clip or the viewer's dance.
//
// KESTRELGRIND_POSE (read once) prints fighter 0's pose of the first frame
// that draws it.
#pragma once
#include <cstdint>
#include <string>

#include "src/battle/battle_view.h"
#include "src/render/mat4.h"

struct FrameParams;
struct Renderer;
struct Scenery;

struct CameraMatrices {
  Mat4 view;
  Mat4 projection;
  Vec3 eye;
};

// One view of the frame; the caller owns the array.
struct SceneView {
  CameraView camera;
  float rect[4] = {0, 0, 640, 480};  // x, y, w, h in 640 x 480 units
  int32_t seat = -1;
  float safe_rect[4] = {32, 16, 576, 448};
};

// The view looks along (sin yaw cos pitch, sin pitch, cos yaw cos pitch) from
// the camera's eye, rolled about its axis; the projection maps depths 0.1 to
// 10,000 onto 0..1 for a vertical field of view in degrees.
void scene_camera_matrices(CameraMatrices& out, const SceneView& view, float yaw, float pitch, float aspect, float fov,
                           float roll);

// Everything of the frame but its submission: the FrameParams, the
// Scenery's arena, the effects' screen sprites (added to the renderer) and
// the extra items. `time` is the world step count plus alpha.
void scene_build_frame(Scenery& scenery, Renderer& renderer, const SceneView* views, int view_count,
                       const FighterView* fighters, float time, float alpha, FrameParams& params);
// The frame of up to four views (a count outside 1..4 is clamped); returns
// Renderer::draw_frame's result. `fighters` is six views or null. The build
// is timed into the frame statistics' scene slot.
bool draw_scene(Scenery& scenery, Renderer& renderer, const SceneView* views, int view_count,
                const FighterView* fighters, float time, float alpha, const std::string& capture_path);

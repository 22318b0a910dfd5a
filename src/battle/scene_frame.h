// The scene frame: each rendered frame of a fight turns the Scenery, up to
// four views and the six fighter views into DrawItems for the renderer.
// There is no scene graph: each view rebuilds a flat entry vector, buckets it
// into the 17 draw lists and runs one pass builder per list.
//
// Least form: the view records and the camera matrices. The frame builder
// (draw_scene) grows here.
#pragma once
#include <cstdint>

#include "src/battle/battle_view.h"
#include "src/render/mat4.h"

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

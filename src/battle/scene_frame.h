// The scene frame: each rendered frame of a fight turns the Scenery, up to
// four views and the six fighter views into DrawItems for the renderer.
// There is no scene graph: each view rebuilds a flat entry vector, buckets it
// into the 17 draw lists and runs one pass builder per list.
//
// Not yet drawn here: the posed fighters and their shadow parts, the
// effects' entries, billboards and screen sprites.
#pragma once
#include <cstdint>
#include <string>

#include "src/battle/battle_view.h"
#include "src/render/mat4.h"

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

// The frame of up to four views (a count outside 1..4 is clamped); returns
// Renderer::draw_frame's result. `fighters` is six views or null.
bool draw_scene(Scenery& scenery, Renderer& renderer, const SceneView* views, int view_count,
                const FighterView* fighters, float time, float alpha, const std::string& capture_path);

// The scene frame's records that the stage and fighter producers take.
//
// Least form: the view's camera matrices. The frame builder that fills them
// (scene_camera_matrices, draw_scene) grows here.
#pragma once

#include "src/render/mat4.h"

struct CameraMatrices {
  Mat4 view;
  Mat4 projection;
  Vec3 eye;
};

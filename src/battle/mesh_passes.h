// Mesh pass builders: each turns one draw list into renderer DrawItems with
// their program, fixed-function state, texture slots, push constants and
// constant block.
//
// Least form: the pass context that the constant blocks read. The builders
// grow here.
#pragma once
#include <cstdint>

#include "src/render/mat4.h"

struct Renderer;
struct FrameLighting;
struct Scenery;

// One per view and pass.
struct ScenePassContext {
  Renderer* renderer = nullptr;
  const Scenery* scenery = nullptr;         // its texture cache and number map
  const FrameLighting* lighting = nullptr;  // the view's copy
  Mat4 view{};
  Mat4 projection{};
  Mat4 view_projection{};  // projection x view
  Vec3 eye = {0, 0, 0};
  int32_t list = 2;
  uint8_t point_lights = 1;
  int32_t bump_texture = 0;
  int32_t sway_texture = 0;
  int32_t wave_texture = 0;
  float seconds = 0;
  int32_t invincibility_texture = 0;
  float rect[4] = {0, 0, 640, 480};  // x, y, w, h in 640 x 480 units
};

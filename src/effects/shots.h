// Shots: the World's flying shots, beams and blast rings as the effects draw
// them. After every world step the 1,024 shot slots are copied into a float
// snapshot (the one before kept), and each view draws every shot between the
// two with the frame's own alpha: plain shots by their shot look, charge
// beams as a stretched camera-facing model, blast rings as three spinning
// rings.
#pragma once
#include <cstdint>
#include <vector>

#include "src/render/mat4.h"

struct EffectsSystem;
struct World;
struct DrawListEntry;

struct ShotFx {
  uint8_t look_kind = 0;  // 0 nothing, 1 shot look, 2 ring beam, 3 charge beam
  int32_t weapon = -1;    // fighter x 5 + weapon slot
  int32_t look = -1;      // index into the shot looks (look kind 1)
  Mat4 matrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};  // the shot's axes and position
  float progress[2] = {};  // life and radius; a ring's size in place of the radius
  int32_t charge = 0;      // a charge beam's build-up, 1..8
};

// After every world step.
void fx_step_shots(EffectsSystem& fx, const World& world);
// Once per view with the raw frame alpha and the eye in scene coordinates.
void fx_draw_shots(EffectsSystem& fx, float alpha, const Mat4& view, const Vec3& eye,
                   std::vector<DrawListEntry>& items);

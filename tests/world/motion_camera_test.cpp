// Fighter cameras: requests, cycles and blends, and the camera points on a
// stage without collision.
#include <gtest/gtest.h>

#include <memory>

#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/motion/camera.h"
#include "src/world/motion/motion_step.h"
#include "src/world/stage.h"
#include "src/world/stage/stage_part.h"
#include "tests/world/stage/prop_cube.h"

namespace motion_camera_test {

constexpr Fixed kOne = kFixedOne;

struct Rig {
  std::unique_ptr<BattleData> data = std::make_unique<BattleData>();
  std::unique_ptr<StagePart> stage = std::make_unique<StagePart>();
  std::unique_ptr<Fighter> f = std::make_unique<Fighter>();
};

TEST(MotionCamera, CockpitRequestsAndTheirRefusals) {
  Fighter f;
  fighter_camera_set(f, kCameraChase);
  f.flags = kActCockpitCamera;
  fighter_camera_mode_step(f, false);  // two or more humans: refused
  EXPECT_EQ(f.camera.camera_next, kCameraChase);
  fighter_camera_mode_step(f, true);
  EXPECT_EQ(f.camera.camera_next, kCameraCockpit);
  EXPECT_EQ(f.camera.camera_blend, 39);
  EXPECT_EQ(f.camera.camera_type, kCameraChase);  // the old type until the blend ends
  f.flags = kActChaseCamera;                      // refused while a blend runs
  fighter_camera_mode_step(f, true);
  EXPECT_EQ(f.camera.camera_next, kCameraCockpit);
  f.flags = 0;
  for (int i = 0; i < 38; ++i) fighter_camera_mode_step(f, true);
  EXPECT_EQ(f.camera.camera_type, kCameraChase);
  fighter_camera_mode_step(f, true);
  fighter_camera_mode_step(f, true);
  EXPECT_EQ(f.camera.camera_type, kCameraCockpit);
  f.flags = kActCockpitCamera;  // already the cockpit
  fighter_camera_mode_step(f, true);
  EXPECT_EQ(f.camera.camera_blend, 0);
}

TEST(MotionCamera, DpadCycles) {
  struct Case {
    int32_t from;
    uint32_t flag;
    int32_t to;
  } cases[] = {{0, kActCameraNext, 2}, {1, kActCameraNext, 2}, {2, kActCameraNext, 3}, {5, kActCameraNext, 2},
               {1, kActCameraPrev, 5}, {5, kActCameraPrev, 4}, {2, kActCameraPrev, 5}, {3, kActCameraPrev, 2}};
  for (const Case& c : cases) {
    Fighter f;
    fighter_camera_set(f, c.from);
    f.camera.stage_camera_timer = 7;
    f.flags = c.flag;
    fighter_camera_mode_step(f, true);
    EXPECT_EQ(f.camera.camera_type, c.to) << c.from;
    EXPECT_EQ(f.camera.stage_camera_timer, 0);
  }
  Fighter g;
  g.camo.camo_auto = 1;  // automatic aim keeps the camera
  fighter_camera_set(g, 2);
  g.flags = kActCameraNext;
  fighter_camera_mode_step(g, true);
  EXPECT_EQ(g.camera.camera_type, 2);
}

TEST(MotionCamera, ChaseAtPitchZeroAndTheOffsetTypes) {
  Rig r;
  r.f->pos = FixedVec3{10 * kOne, 0, 0};
  r.f->on_ground = 1;
  FixedVec3 eye, target;
  fighter_chase_point(*r.f, *r.data, eye, target);
  EXPECT_EQ(target.x, 10 * kOne);
  EXPECT_EQ(target.y, 2 * kOne);
  EXPECT_EQ(target.z, 8 * kOne);
  // From a last eye at the origin the eye eases 0.1835 of the way.
  EXPECT_EQ(eye.z, sim_mul(-403046, 12026));
  r.f->radius = kOne;
  fighter_offset_point(*r.f, 3, eye, target);
  EXPECT_EQ(eye.x, 18 * kOne);
  EXPECT_EQ(eye.y, 5 * kOne);  // the pitch term is even: 0 at pitch 0
  EXPECT_EQ(target.y, kOne);
}

TEST(MotionCamera, CockpitOffsetsByLegClass) {
  Rig r;
  r.f->pose.cockpit_point = FixedVec3{0, 3 * kOne, 0};
  r.f->camera.view_offset = FixedVec3{0, 3 * kOne, 0};
  FixedVec3 eye0, eye_bad, target;
  r.f->leg_class = 0;
  fighter_cockpit_point(*r.f, *r.data, eye0, target);
  EXPECT_EQ(eye0.y, 3 * kOne + 52429);
  EXPECT_EQ(eye0.z, 65536);
  EXPECT_EQ(target.z, 24 * kOne);
  for (int32_t c : {21, 99, -1}) {
    r.f->leg_class = c;
    fighter_cockpit_point(*r.f, *r.data, eye_bad, target);
    EXPECT_EQ(eye_bad.y, eye0.y) << c;
    EXPECT_EQ(eye_bad.z, eye0.z) << c;
  }
  r.f->leg_class = 3;
  fighter_cockpit_point(*r.f, *r.data, eye_bad, target);
  EXPECT_EQ(eye_bad.z, 104858);
}

TEST(MotionCamera, StageCamerasAndTheirFallbacks) {
  Rig r;
  r.f->seat = 0;
  FixedVec3 eye, target, eye4, target4;
  fighter_offset_point(*r.f, 4, eye4, target4);
  fighter_camera_type_point(*r.f, *r.data, *r.stage, kCameraStage, eye, target);
  EXPECT_EQ(eye.x, eye4.x);  // no rail points: the offsets of type 4
  EXPECT_EQ(eye.y, eye4.y);
  EXPECT_EQ(eye.z, eye4.z);
  RailPoints& rails = r.data->rail_points;
  rails.points = {{100 * kOne, 0, 0}, {5 * kOne, 1, 0}, {-7 * kOne, 2, 0}, {5 * kOne, 3, 0}};
  rails.zones[0][0] = -3;  // a negative first point counts from 0
  rails.zones[0][1] = 9;
  fighter_camera_type_point(*r.f, *r.data, *r.stage, kCameraStage, eye, target);
  EXPECT_EQ(r.f->camera.stage_camera, 3);  // nearest, the higher index of equals
  EXPECT_EQ(r.f->camera.stage_camera_timer, 1);
  rails.points[0] = FixedVec3{};  // a nearer point is taken only at the next choice
  fighter_camera_type_point(*r.f, *r.data, *r.stage, kCameraStage, eye, target);
  EXPECT_EQ(r.f->camera.stage_camera, 3);
  r.f->camera.stage_camera_timer = 0;
  fighter_camera_type_point(*r.f, *r.data, *r.stage, kCameraStage, eye, target);
  EXPECT_EQ(r.f->camera.stage_camera, 0);
  // An empty zone takes point 0.
  rails.zones[0][0] = 2;
  rails.zones[0][1] = 2;
  r.f->camera.stage_camera_timer = 0;
  fighter_camera_type_point(*r.f, *r.data, *r.stage, kCameraStage, eye, target);
  EXPECT_EQ(r.f->camera.stage_camera, 0);
}

// The picks are the points of the three smallest distances (the last of
// equals), tried nearest first: a point as near as a blocked pick is never
// tried, and when every pick is blocked the first is kept.
TEST(MotionCamera, StageCameraTriesTheNextPickPastABlockedOne) {
  Rig r;
  r.f->combat.hit_centre = {0, kOne, 0};
  RailPoints& rails = r.data->rail_points;
  rails.points = {
      {0, kOne, 100 * kOne}, {0, kOne, -5 * kOne}, {7 * kOne, kOne, 0}, {5 * kOne, kOne, 0}, {0, kOne, 9 * kOne}};
  rails.zones[0][1] = 5;
  SelectorProps sel;
  sel.types = {0};
  sel.shapes = {stage_test::cube_shape_fixed(kOne / 2)};
  r.stage->present = 1;
  auto choose = [&] {
    r.f->camera.stage_camera_timer = 0;
    FixedVec3 eye, target;
    fighter_camera_type_point(*r.f, *r.data, *r.stage, kCameraStage, eye, target);
    return r.f->camera.stage_camera;
  };
  EXPECT_EQ(choose(), 3);
  PropPlacement row;
  row.pos = {5 * kOne / 2, kOne, 0};  // blocks points 3 and 2, along +x
  world_place_prop(*r.stage, row, sel);
  EXPECT_EQ(choose(), 4);             // not point 1, as near as point 3
  row.pos = {0, kOne, 9 * kOne / 2};  // and point 4
  world_place_prop(*r.stage, row, sel);
  EXPECT_EQ(choose(), 3);
}

TEST(MotionCamera, BlendMovesThePointsOver40Steps) {
  Rig r;
  r.f->seat = 0;
  r.f->radius = kOne;
  fighter_camera_set(*r.f, 2);
  r.f->camera.camera_next = 3;
  r.f->camera.camera_blend = 20;
  fighter_camera_update(*r.f, *r.data, *r.stage);
  FixedVec3 a, b, t;
  fighter_offset_point(*r.f, 2, a, t);
  fighter_offset_point(*r.f, 3, b, t);
  FixedVec3 half;
  sim_point_lerp(half, a, b, kOne / 2);
  EXPECT_EQ(r.f->camera.camera_eye.x, half.x);
  EXPECT_EQ(r.f->camera.camera_eye.y, half.y);
  EXPECT_EQ(r.f->camera.camera_up.y, kOne);
  // The cockpit of the shaking seat tilts its up vector.
  r.stage->present = 1;
  r.stage->shake_seat = 0;
  r.stage->shake[0] = 3277;
  fighter_camera_set(*r.f, kCameraCockpit);
  fighter_camera_update(*r.f, *r.data, *r.stage);
  EXPECT_EQ(r.f->camera.camera_up.x, 0);
  EXPECT_EQ(r.f->camera.camera_up.y, 68813 - 3277);
}

}  // namespace motion_camera_test

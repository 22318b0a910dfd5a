// The battle camera over a fixture fight: the mode rules with their cuts
// and hand-backs, the intro and replay cameras, and the draw-time field of
// view, shake, roll and hidden machines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "src/battle/battle_camera.h"
#include "src/battle/camera_rails.h"
#include "src/packs/scene_assets.h"
#include "src/world/motion/camera.h"
#include "tests/fixtures/battle_world.h"

namespace {

using battle_fixture::F;
using battle_fixture::V;

bool same(const CameraView& a, const CameraView& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

MotionCurve flat(float v) {
  MotionCurve c;
  c.kind = kCurveLinear;
  c.times = {100};
  c.values = {v, v + 10};  // moves by 0.1 a step
  c.present = 1;
  return c;
}

// Rails loaded with scene cameras 1 and 5: the eye and target curves rise
// along x with the time.
std::unique_ptr<CameraRails> fixture_rails() {
  auto r = std::make_unique<CameraRails>();
  r->rails_loaded = 1;
  for (int s : {1, 5}) {
    SceneCamera& c = r->scene_cameras[s];
    c.valid = 1;
    c.duration = 100;
    const float v[8] = {0, 40, 0, 5, -10, 0, 1, 0};
    for (int k = 0; k < 8; ++k) c.curves[k] = flat(v[k]);
  }
  return r;
}

struct Fight {
  std::unique_ptr<World> world = battle_fixture::fight_world();
  std::unique_ptr<World> before = battle_fixture::fight_world();
  std::unique_ptr<CameraRails> rails = fixture_rails();
  std::unique_ptr<BattleView> view = std::make_unique<BattleView>();
  BattleCamera camera;
  // One step: the World as it is now becomes the previous one.
  void step() {
    view->update(*before, *world);
    update_battle_camera(camera, *rails, *view, *world);
    *before = *world;
  }
};

}  // namespace

TEST(BattleCamera, SceneCameraCutsInAndHandsBackSmoothly) {
  Fight f;
  f.step();
  EXPECT_EQ(f.camera.mode, kCameraModeFighter);
  BattleSlot& slot = f.world->battle_state.slots[0];
  slot.scene = 1;
  slot.timer = F(90);
  f.step();
  EXPECT_EQ(f.camera.mode, 101);
  EXPECT_TRUE(same(f.view->previous.camera, f.view->current.camera));  // a cut
  EXPECT_NEAR(f.view->current.camera.eye[0], 0.1f * 10, 1e-4);         // time 100 - 90
  const CameraView first = f.view->current.camera;
  slot.timer = F(89);
  f.step();
  EXPECT_EQ(f.camera.mode, 101);
  EXPECT_TRUE(same(f.view->previous.camera, first));  // moves on from the stored camera
  // Below 20 steps left it slides towards the fighter camera.
  slot.timer = F(10);
  f.step();
  EXPECT_FLOAT_EQ(f.view->current.camera.scene.blend, 0.5f);
  const CameraView last = f.view->current.camera;
  slot.scene = 0;
  f.step();
  EXPECT_EQ(f.camera.mode, kCameraModeFighter);
  EXPECT_TRUE(same(f.view->previous.camera, last));  // no cut back
  EXPECT_FALSE(same(f.view->current.camera, last));
}

TEST(BattleCamera, ModeRules) {
  Fight f;
  BattleSlot& slot = f.world->battle_state.slots[0];
  struct Case {
    const char* name;
    int32_t scene, phase, arg;
    uint8_t target_active;
    int32_t mode;
  } cases[] = {
      {"no scene camera for the state", 2, 1, 0, 1, 0}, {"watch a fighter", 7, 1, 2, 1, 202},
      {"watch an inactive fighter", 7, 1, 2, 0, 0},     {"state 7 while it begins", 7, 0, 2, 1, 0},
      {"past the scene states", 47, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    slot.scene = c.scene;
    slot.scene_phase = c.phase;
    slot.scene_arg = c.arg;
    f.world->fighters[2].active = c.target_active;
    f.step();
    EXPECT_EQ(f.camera.mode, c.mode) << c.name;
  }
  // Without rails nothing is replaced.
  slot.scene = 1;
  f.rails->rails_loaded = 0;
  const int32_t mode = f.camera.mode;
  f.step();
  EXPECT_EQ(f.camera.mode, mode);
}

TEST(BattleCamera, WatchCamera) {
  Fighter target;
  target.pos = V(1, 2, 3);
  target.camera.view_yaw = kQuarterTurn;             // sin 1, cos 0
  target.camera.view_pitch = 0u - kQuarterTurn / 2;  // |pitch| = pi / 4
  target.camera.view_offset = V(0, 1, 0);
  target.radius = F(2);
  CameraView c;
  camera_watch_fighter(c, target);
  EXPECT_NEAR(c.eye[0], 9, 1e-5);
  EXPECT_NEAR(c.eye[1], 2 + 1.65f + 1.5707964f, 1e-5);
  EXPECT_NEAR(c.eye[2], 3, 1e-5);
  EXPECT_NEAR(c.target[1], 5, 1e-5);
  EXPECT_EQ(c.look_at, 1);
}

TEST(BattleCamera, EntranceCamera) {
  Fight f;
  // Fighter 3: a computer role-2 entrant from queue 1 in its entrance.
  for (RumbleContext& r : f.world->rumble) {
    r.roster[3].ticket.role = 2;
    r.roster[3].queue = 1;
  }
  BattleSlot& slot = f.world->battle_state.slots[3];
  slot.scene = 5;
  slot.scene_phase = 1;
  slot.timer = F(50);
  f.step();
  EXPECT_EQ(f.camera.mode, 303);
  f.world->battle_state.boss_entry_done = 1;  // handled once
  f.step();
  EXPECT_EQ(f.camera.mode, kCameraModeFighter);
  slot.scene = 20;  // a rail state
  f.step();
  EXPECT_EQ(f.camera.mode, kCameraModeRail + 64 * 3 + f.camera.rail_point[3]);
}

TEST(BattleCamera, IntroCameras) {
  Fight f;
  f.world->battle_phase = 1;
  f.world->battle_state.shown_fighter = 9;  // nobody shown
  const float eyes[4][3] = {{52.5f, 10, 128}, {13, 3, 23.4f}, {50, 30, 53.4f}, {-70, 20, 62}};
  for (int selector : {0, 2, 3, 4, 6}) {
    f.camera.stage_selector = selector;
    f.step();
    EXPECT_EQ(f.camera.mode, kCameraModeIntro);
    const float* e = eyes[(selector >> 1) & 3];
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(f.view->current.camera.eye[k], e[k]) << selector;
  }
  // A chosen fighter that is gone holds the view still.
  f.world->battle_state.shown_valid = 1;
  const CameraView held = f.view->current.camera;
  f.step();
  EXPECT_EQ(f.camera.mode, kCameraModeIntro);
  EXPECT_TRUE(same(f.view->current.camera, held));
  // A shown fighter: the rail camera on it (no rail points: 12.5 behind).
  f.world->battle_state.shown_fighter = 2;
  f.step();
  EXPECT_EQ(f.camera.mode, kCameraModeRail + 128 + f.camera.rail_point[2]);
  EXPECT_NEAR(f.view->current.camera.target[2] - f.view->current.camera.eye[2], 12.5f, 1e-4);
}

TEST(BattleCamera, ReplayCameras) {
  Fight f;
  f.world->battle_phase = 2;
  f.camera.replay_choice = 1;
  Fighter& p = f.world->fighters[0];
  p.camera.camera_eye = V(50, 50, 50);  // far from where the chase camera settles
  f.step();
  EXPECT_EQ(f.camera.mode, kCameraModeReplay + 1);
  // Type 1 follows from its own last eye, not the fighter's.
  const FixedVec3 last = f.camera.replay_eye[0];
  Fighter copy = p;
  copy.camera.camera_eye = last;
  FixedVec3 eye, target;
  fighter_camera_point(copy, *f.world->battle_data, 1, eye, target);
  CameraView c;
  camera_replay_view(c, f.camera, *f.rails, *f.world, 0, 1);
  EXPECT_FLOAT_EQ(c.eye[0], eye.x / 65536.0f);
  EXPECT_FLOAT_EQ(c.eye[1], eye.y / 65536.0f);
  EXPECT_EQ(f.camera.replay_eye[0].z, eye.z);
  // Choice 5: the rail camera, its point in the mode.
  f.camera.replay_choice = 5;
  f.step();
  EXPECT_EQ(f.camera.mode, kCameraModeReplay + 5 + 8 * f.camera.rail_point[0]);
}

TEST(BattleCamera, FieldOfView) {
  const float wide = 2 * std::atan(std::tan(65 * 0.017453292f) * 9 / 16) / 0.017453292f - 52;
  EXPECT_NEAR(wide, 48.68f, 0.01f);
  struct Case {
    int32_t mode, setting;
    float blend;
    float added;
  } cases[] = {{0, 130, 1, wide},    {0, 82, 1, 0},        {200, 130, 1, 0},
               {1100, 130, 1, wide}, {1105, 130, 1, wide}, {102, 130, 0.25f, 0.75f * wide},
               {300, 130, 1, 0}};
  SceneCamera scene;
  for (const Case& c : cases) {
    CameraView v;
    v.fov = 40;
    v.scene.camera = &scene;
    v.scene.blend = c.blend;
    EXPECT_EQ(camera_update_fov(v, c.mode, c.setting), c.mode == 0);
    EXPECT_NEAR(v.fov, 40 + c.added, 1e-4) << c.mode;
    EXPECT_NEAR(v.fov_widening, c.added, 1e-4) << c.mode;
  }
  EXPECT_EQ(camera_fov_scale(0), 1.0f);
  EXPECT_NEAR(camera_fov_scale(wide), std::tan(26 * 0.017453292f) / std::tan((wide / 2 + 26) * 0.017453292f), 1e-6);
}

TEST(BattleCamera, ShakeAndRoll) {
  auto w = battle_fixture::fight_world();
  Fighter& p = w->fighters[0];
  p.camera.camera_shake = V(0, 1, 0);
  p.camera.camera_up = V(0.2, 0.98, 0);
  CameraView base;
  base.look_at = 1;
  base.target[2] = 10;
  camera_view_angles(base);
  // Shake 0 leaves the simulation's shake out; 1 puts it back fully.
  CameraView v = base;
  camera_follow_fighter(v, *w, 0, 0.0f);
  EXPECT_TRUE(same(v, base));
  camera_follow_fighter(v, *w, 0, 1.0f);
  EXPECT_FLOAT_EQ(v.target[1], 1.0f);
  EXPECT_NEAR(v.pitch, std::atan2(1.0f, 10.0f), 1e-6);
  EXPECT_EQ(v.roll, 0.0f);  // fighting: no roll
  // The roll only in state 7 with hold 0 (a shake along the view keeps
  // yaw and pitch at 0).
  p.camera.camera_shake = V(0, 0, 0.5);
  w->battle_state.slots[0].scene = 7;
  w->battle_state.slots[0].scene_phase = 0;
  v = base;
  camera_follow_fighter(v, *w, 0, 1.0f);
  EXPECT_NEAR(v.roll, -std::atan2(0.2f, 0.98f), 1e-5);
  w->battle_state.slots[0].scene_phase = 1;
  v = base;
  camera_follow_fighter(v, *w, 0, 1.0f);
  EXPECT_TRUE(same(v, base));
  // A computer fighter never follows.
  v = base;
  camera_follow_fighter(v, *w, 1, 1.0f);
  EXPECT_TRUE(same(v, base));
}

TEST(BattleCamera, HiddenMachines) {
  auto w = battle_fixture::fight_world();
  Fighter& p = w->fighters[0];
  p.camera.camera_type = kCameraCockpit;
  p.camera.camera_next = kCameraCockpit;
  p.camera.camera_blend = 0;
  EXPECT_TRUE(battle_fighter_view_flag(*w, 0, -1));  // the first-person view
  EXPECT_TRUE(battle_fighter_view_flag_fx(*w, 0));
  EXPECT_FLOAT_EQ(battle_fighter_view_fade(*w, 0), 1.0f);
  p.camera.camera_type = kCameraChase;
  p.camera.camera_next = kCameraChase;
  EXPECT_FALSE(battle_fighter_view_flag(*w, 0, -1));
  EXPECT_FLOAT_EQ(battle_fighter_view_fade(*w, 0), 0.0f);
  p.camera.camera_next = kCameraCockpit;  // switching in, 10 steps along
  p.camera.camera_blend = 30;
  EXPECT_FALSE(battle_fighter_view_flag(*w, 0, -1));
  EXPECT_FLOAT_EQ(battle_fighter_view_fade(*w, 0), 0.25f);
  p.camera.camera_blend = 9;
  EXPECT_TRUE(battle_fighter_view_flag(*w, 0, -1));
  // In a replay, choice 0 hides every seated machine, others none.
  w->battle_phase = 2;
  p.camera.camera_next = kCameraChase;
  w->fighters[2].seat = 1;
  EXPECT_TRUE(battle_fighter_view_flag(*w, 0, 0));
  EXPECT_TRUE(battle_fighter_view_flag(*w, 2, 0));
  EXPECT_FALSE(battle_fighter_view_flag(*w, 1, 0));
  EXPECT_FALSE(battle_fighter_view_flag(*w, 0, 1));
  w->battle_phase = 3;
  EXPECT_FALSE(battle_fighter_view_flag(*w, 0, 0));
}

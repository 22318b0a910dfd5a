// The battle camera: once per step it decides whether an authored camera
// takes over a view from the simulation's own fighter camera (the snapshot
// cameras of battle_view.h): a scene camera for a battle-slot state, a camera
// watching another fighter, a special entrant's entrance camera, a rail
// camera, the fixed intro camera or a replay camera. It writes its choice
// into both snapshots of the BattleView, so drawing blends it like any other
// camera; a change of mode is a cut (both snapshots get the new camera),
// within one mode the camera moves smoothly. At draw time the small
// operations below add the player's field-of-view setting, camera shake and
// tilt, and tell which machines are hidden. Main thread only.
#pragma once
#include <cstdint>

#include "src/battle/battle_view.h"
#include "src/battle/scene_queries.h"
#include "src/world/fixed_math.h"

struct CameraRails;
struct Fighter;
struct World;

// Camera modes.
enum : int32_t {
  kCameraModeReset = -1,      // after a reset: the first update always cuts
  kCameraModeFighter = 0,     // the snapshot's own camera
  kCameraModeScene = 100,     // + s: scene camera s for battle-slot state s (1..46)
  kCameraModeWatch = 200,     // + f: watching fighter f
  kCameraModeEntrance = 300,  // + i: scene camera 5 at computer fighter i's entrance
  kCameraModeRail = 400,      // + 64 i + p: rail camera on fighter i from rail point p
  kCameraModeIntro = 1000,    // the fixed intro camera
  kCameraModeReplay = 1100,   // + c (+ 8 p for c = 5): replay camera choice c
};

struct SeatCamera {
  CameraView view;
  int32_t mode = kCameraModeReset;
};

struct BattleCamera {
  CameraView view;  // the main view's camera as written in the last step
  int32_t mode = kCameraModeReset;
  SeatCamera seats[4];         // the views of seats 0..3 (split screens)
  int32_t rail_timer[6] = {};  // per fighter: rail-camera calls since its point was chosen, 0..59
  int32_t rail_point[6] = {};  // per fighter: the rail point in use, -1 while a choice is made
  int32_t stage_selector = 0;  // bits 0..2 the rail, bits 1..2 the fixed intro camera
  int32_t replay_choice = -1;  // written by the run loop every tick; -1 none
  FixedVec3 replay_eye[6];     // per fighter: the replay camera's eye of the previous step
  uint8_t replay_eye_set[6] = {};
};

// Every view back to the default camera and mode -1, the rail state and the
// replay eyes cleared, no replay choice; the start then sets the selector.
void battle_camera_reset(BattleCamera& camera);
// Once per step after BattleView::update, and once at each fight start after
// the first update. Does nothing without a fight or loaded rails.
void update_battle_camera(BattleCamera& camera, const CameraRails& rails, BattleView& view, const World& world);
// The camera a battle-slot state gives fighter `fighter` into `out`, with
// `fallback` the view's default camera; returns the mode (0 for none).
int32_t camera_view_rule(const CameraRails& rails, const World& world, int32_t fighter, const CameraView& fallback,
                         CameraView& out);
// A camera beside and above `fighter`, looking at it.
void camera_watch_fighter(CameraView& out, const Fighter& fighter);
// Replay camera choice `choice` (the simulation's camera types; 5 the rail
// camera without a distance limit) for `fighter`; keeps its own eye per
// fighter, so type 1 follows from where it was.
void camera_replay_view(CameraView& out, BattleCamera& camera, const CameraRails& rails, const World& world,
                        int32_t fighter, int32_t choice);

// ---- draw time ----

// Widens the view for the field-of-view setting (degrees, 82..130, a
// horizontal angle of a 16:9 picture) in modes 0 and 1100 and above, and by
// the base camera's share of a blended scene camera; true when mode is 0.
bool camera_update_fov(CameraView& view, int32_t mode, int32_t fov_setting);
// The factor by which a view widened by `widening` degrees shrinks the picture.
float camera_fov_scale(float widening);
// Mode 0: puts back the share `shake` (0..1, the camera-shake setting / 100)
// of the simulation's camera shake and adds the tilt.
void camera_follow_fighter(CameraView& view, const World& world, int32_t fighter, float shake);
// Replay mode 1100: the same with the stage's view sway, without the tilt.
void camera_replay_follow(CameraView& view, const World& world, int32_t fighter, float shake);
// Replay modes: the tilt of a seated fighter.
void camera_replay_roll(CameraView& view, const World& world, int32_t fighter, float shake);
// The fighter's camera tilt (battle-slot state 7 with hold 0 only).
void camera_fighter_roll(CameraView& view, const Fighter& fighter, const World& world, int32_t index, float shake);
// The fade factor of a view switch, 0..1.
float battle_fighter_view_fade(const World& world, int32_t fighter);
// How far camera shake and tilt move `fighter`'s focus point on the screen
// (x, y in projected units), weighted by 1 - min(1, factor) (1 for a negative
// factor); (0, 0) whenever it does not apply. Integer projection through the
// simulation's look-at bases.
void battle_shake_screen_offset(const World& world, int32_t fighter, float factor, float out[2]);

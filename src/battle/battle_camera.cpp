/*
 * Picks a camera and a mode number for the main view on each step, and outside battle phase 1 for
 * the four seats too, then adjusts views at draw time. update_battle_camera tries the candidates
 * in order of priority, each filling a scratch view and returning its mode; replace_view compares
 * that mode with the stored one to choose between a cut and smooth motion. Where a mode number
 * includes a fighter or rail point, a change of either therefore cuts. The functions from
 * camera_update_fov down work without BattleCamera; those that change a view add to it, so a
 * repeated call on one view can apply its effect twice.
 */
#include "src/battle/battle_camera.h"

#include <algorithm>
#include <cmath>

#include "src/battle/battle_seats.h"
#include "src/battle/battle_view_internal.h"
#include "src/battle/camera_rails.h"
#include "src/battle/scene_queries.h"
#include "src/world/motion/camera.h"
#include "src/world/queries.h"
#include "src/world/setup/fight_result.h"
#include "src/world/world.h"

namespace {

using namespace battle_view_math;

constexpr float kDegrees = 0.017453292f;  // radians per degree
constexpr int32_t kSlotEntrance = 5;      // a special entrant's entrance
constexpr int32_t kSlotWatch = 7;         // the player's machine destroyed: watch a fighter
constexpr int32_t kSlotRailFirst = 19;    // a special entrant down: rail states 19..23
constexpr int32_t kSlotRailLast = 23;
constexpr int32_t kLastSceneState = 46;
constexpr int32_t kEntranceScene = 5;
constexpr float kSceneHandBack = 20.0f;  // steps over which scenes 1..4 slide back to the fighter camera
constexpr int32_t kReplayRailChoice = 5;
constexpr int32_t kDefaultFovSetting = 82;

bool valid_fighter(int32_t a) { return a >= 0 && a < kFighterCount; }

// The slot's scene phase is its hold value: 0 while a state begins.
int32_t hold_of(const BattleSlot& s) { return s.scene_phase; }

bool fighting_or_watch_start(const BattleSlot& s) { return battle_slot_fighting_or_watch_start(s); }

// The replacement rule: a new mode cuts (both snapshots get L), the same mode
// moves on from the stored camera, and the hand-back from a blended scene
// camera (101..104 to 0) is smooth.
void replace_view(CameraView& previous, CameraView& current, CameraView& stored, int32_t& stored_mode, int32_t mode,
                  const CameraView& next) {
  const int32_t old = stored_mode;
  // With mode 0 both before and now, the snapshots already hold the simulation's own camera and
  // must stay as they are. The first update after a reset finds -1 here, so it still goes through
  // the block and cuts.
  if (mode != kCameraModeFighter || old != kCameraModeFighter) {
    const bool smooth =
        mode == old || (mode == kCameraModeFighter && old >= kCameraModeScene + 1 && old <= kCameraModeScene + 4);
    // A smooth move starts from the camera stored last step, not from the snapshot, which holds
    // the simulation's camera. Going from 103 to 0 glides; going from 107 to 0 or from 103 to 104
    // cuts.
    previous = smooth ? stored : next;
    current = next;
  }
  // Stored in mode 0 as well, so the stored view is the one really shown last.
  stored = current;
  stored_mode = mode;
}

// Scene camera `scene` played for a battle slot: the slot's timer counts
// down from the camera's duration.
bool play_slot_scene(CameraView& out, const CameraRails& rails, int32_t scene, const BattleSlot& slot,
                     ScenePlayback* playback = nullptr) {
  const SceneCamera& camera = rails.scene_cameras[scene];
  if (camera.valid != 1) return false;
  const float d = static_cast<float>(camera.duration), left = d - fixed(slot.timer);
  ScenePlayback p;
  p.camera = &camera;
  // The time stays within 0..duration - 1. With a duration of 120, a timer of 100 plays time 20,
  // while a timer of 0 gives 120 and is held at 119.
  p.time = left < 0.0f ? 0.0f : std::min(left, d - 1.0f);
  p.yaw = radians(slot.target_facing);
  put(p.origin, slot.target);
  camera_scene_evaluate(out, p);
  if (playback) *playback = p;
  return true;
}

void intro_camera(CameraView& out, int32_t selector) {
  static const float kEyes[4][3] = {{52.5f, 10, 128}, {13, 3, 23.4f}, {50, 30, 53.4f}, {-70, 20, 62}};
  static const float kTargets[4][3] = {{60, 14, 100}, {15.5f, 0, 28}, {25, 13, 90}, {-90, 8, 90}};
  // Bit 0 is dropped, so selectors 4 and 5 both take entry 2, the eye at (50, 30, 53.4).
  const int k = (selector >> 1) & 3;
  out = CameraView{};
  out.look_at = 1;
  for (int c = 0; c < 3; ++c) {
    out.eye[c] = kEyes[k][c];
    out.target[c] = kTargets[k][c];
  }
}

// Read this after camera_rail_view, so that a point chosen in that call counts. Fighter 2 on point
// 7 gives 400 + 128 + 7 = 535.
int32_t rail_mode(const BattleCamera& cam, int32_t i) { return kCameraModeRail + 64 * i + cam.rail_point[i]; }

// The main view's fighter: the viewed one when active, else the first player.
int32_t main_fighter(const BattleView& view, const World& w) {
  // The result can index the fighters, but fighter 0 as the last resort may be inactive, so
  // callers still have to check `active`.
  const int32_t v = view.viewed_fighter;
  if (valid_fighter(v) && w.fighters[v].active == 1) return v;
  const int32_t seat0 = battle_fighter_of_seat(w, 0);
  return seat0 >= 0 ? seat0 : 0;
}

// A computer-driven special entrant's entrance or rail camera; mode 0 when
// no fighter asks for one.
int32_t entrance_camera(BattleCamera& cam, const CameraRails& rails, const World& w, CameraView& out) {
  // The lowest fighter index that qualifies wins. `out` is written only when a nonzero mode is
  // returned; the caller relies on this, as it goes on using the same view when the answer is 0.
  for (int32_t i = 0; i < kFighterCount; ++i) {
    const Fighter& f = w.fighters[i];
    const BattleSlot& s = w.battle_state.slots[i];
    if (f.active != 1 || s.parked || f.seat != -1 || hold_of(s) <= 0) continue;
    if (!world_fighter_special_venue(w, world_rumble_entrant_view(w, i))) continue;
    if (s.scene == kSlotEntrance) {
      if (hold_of(s) == 1 && !w.battle_state.boss_entry_done && play_slot_scene(out, rails, kEntranceScene, s))
        return kCameraModeEntrance + i;
    } else if (s.scene >= kSlotRailFirst && s.scene <= kSlotRailLast) {
      camera_rail_view(out, cam, rails, w, i, 10.0f);
      return rail_mode(cam, i);
    }
  }
  return kCameraModeFighter;
}

}  // namespace

void battle_camera_reset(BattleCamera& camera) { camera = BattleCamera{}; }

void camera_watch_fighter(CameraView& out, const Fighter& f) {
  out = CameraView{};
  out.look_at = 1;
  float p[3];
  put(p, f.pos);
  const float a = radians(f.camera.view_yaw), b = radians(f.camera.view_pitch);
  // The eye sits 8 units from the fighter along its view yaw. Taking the absolute pitch raises the
  // eye whether the fighter looks up or down: pitch 0 gives a height of 1.65, and 30 degrees
  // either way about 2.70.
  out.eye[0] = p[0] + 8.0f * std::sin(a);
  out.eye[1] = p[1] + 1.65f + 2.0f * std::fabs(b);
  out.eye[2] = p[2] + 8.0f * std::cos(a);
  camera_fighter_look_point(f, out.target);
}

int32_t camera_view_rule(const CameraRails& rails, const World& w, int32_t a, const CameraView& fallback,
                         CameraView& out) {
  // Each return of mode 0 leaves `out` untouched, so a caller that filled it with the default
  // camera still has that camera.
  if (!valid_fighter(a) || w.fighters[a].active != 1 || w.fighters[a].seat == -1) return kCameraModeFighter;
  const BattleSlot& s = w.battle_state.slots[a];
  if (s.scene < 1 || s.scene > kLastSceneState) return kCameraModeFighter;
  if (s.scene == kSlotWatch) {
    const int32_t f = s.scene_arg;
    // While the hold is 0 the fighter keeps its own camera, and camera_fighter_roll may tilt it;
    // watching starts once the hold is nonzero.
    if (hold_of(s) == 0 || !valid_fighter(f) || w.fighters[f].active != 1) return kCameraModeFighter;
    camera_watch_fighter(out, w.fighters[f]);
    return kCameraModeWatch + f;
  }
  ScenePlayback p;
  if (!play_slot_scene(out, rails, s.scene, s, &p)) return kCameraModeFighter;
  const float timer = fixed(s.timer);
  // The scene is evaluated a second time, now mixed with the fallback. The blend is the scene
  // camera's share: a timer of 5 gives 0.25, and it reaches 0 as the timer runs out, which lets
  // replace_view treat the following change to mode 0 as smooth.
  if (s.scene <= 4 && timer < kSceneHandBack) {
    p.blend = timer / kSceneHandBack;
    for (int k = 0; k < 3; ++k) {
      p.base_eye[k] = fallback.eye[k];
      p.base_target[k] = fallback.target[k];
    }
    camera_scene_evaluate(out, p);
  }
  return kCameraModeScene + s.scene;
}

void camera_replay_view(CameraView& out, BattleCamera& cam, const CameraRails& rails, const World& w, int32_t v,
                        int32_t c) {
  out = CameraView{};
  if (!valid_fighter(v)) return;
  const Fighter& f = w.fighters[v];
  // The first replay view of a fighter starts from the simulation's eye; after that the stored eye
  // carries on from step to step.
  if (!cam.replay_eye_set[v]) {
    cam.replay_eye[v] = f.camera.camera_eye;
    cam.replay_eye_set[v] = 1;
  }
  if (c == kReplayRailChoice) {
    camera_rail_view(out, cam, rails, w, v, 1.0e9f);
    // The rail eye is kept as well, so a switch to the chase camera sets off from the place last
    // shown.
    cam.replay_eye[v] = FixedVec3{to_fixed(out.eye[0]), to_fixed(out.eye[1]), to_fixed(out.eye[2])};
    return;
  }
  out.look_at = 1;
  if (!w.battle_data) return;
  // Type 1 moves on from its own last eye, so it runs on a copy of the
  // fighter that carries that eye.
  Fighter copy = f;
  if (c == kCameraChase) copy.camera.camera_eye = cam.replay_eye[v];
  FixedVec3 eye, target;
  fighter_camera_point(copy, *w.battle_data, c, eye, target);
  cam.replay_eye[v] = eye;
  put(out.eye, eye);
  put(out.target, target);
}

void update_battle_camera(BattleCamera& cam, const CameraRails& rails, BattleView& view, const World& w) {
  if (!w.battle_data || !rails.rails_loaded) return;
  CameraView next;
  int32_t mode;
  if (w.battle_phase == 1) {
    const int32_t v = w.battle_state.shown_fighter;
    // Starting from the stored view is what lets the hold-still case below keep the last picture.
    next = cam.view;
    if (valid_fighter(v) && w.fighters[v].active == 1) {
      camera_rail_view(next, cam, rails, w, v, 12.5f);
      mode = rail_mode(cam, v);
    } else if (w.battle_state.shown_valid) {
      mode = cam.mode;  // the view holds still
    } else {
      intro_camera(next, cam.stage_selector);
      mode = kCameraModeIntro;
    }
    replace_view(view.previous.camera, view.current.camera, cam.view, cam.mode, mode, next);
    return;
  }
  const int32_t v = main_fighter(view, w);
  next = view.current.camera;
  // Order is priority: a special entrant's camera comes before the viewed fighter's slot state,
  // and a replay choice is used only when neither applies.
  mode = entrance_camera(cam, rails, w, next);
  if (mode == kCameraModeFighter) mode = camera_view_rule(rails, w, v, view.current.camera, next);
  if (mode == kCameraModeFighter && w.battle_phase == 2 && cam.replay_choice >= 0 && w.fighters[v].active == 1) {
    camera_replay_view(next, cam, rails, w, v, cam.replay_choice);
    // For the rail choice the point is part of the mode, so a new point cuts: point 3 gives 1100 +
    // 5 + 24 = 1129.
    mode = kCameraModeReplay + cam.replay_choice + (cam.replay_choice == kReplayRailChoice ? 8 * cam.rail_point[v] : 0);
  }
  replace_view(view.previous.camera, view.current.camera, cam.view, cam.mode, mode, next);
  for (int k = 0; k < 4; ++k) {
    const int32_t f = battle_fighter_of_seat(w, k);
    CameraView seat = view.current.seat_cameras[k];
    // A seat without a fighter gets mode 0 and its own snapshot camera back, which also ends an
    // authored camera left from before.
    const int32_t m = f < 0 ? kCameraModeFighter : camera_view_rule(rails, w, f, view.current.seat_cameras[k], seat);
    replace_view(view.previous.seat_cameras[k], view.current.seat_cameras[k], cam.seats[k].view, cam.seats[k].mode, m,
                 seat);
  }
}

bool camera_update_fov(CameraView& view, int32_t m, int32_t setting) {
  float w = 0.0f;
  if (m == kCameraModeFighter || m >= kCameraModeReplay)
    w = 1.0f;
  else if (m >= kCameraModeScene + 1 && m <= kCameraModeScene + 4 && view.scene.camera)
    w = 1.0f - view.scene.blend;
  float d = 0.0f;
  // The setting is turned from a horizontal into a vertical angle and compared with 52 degrees. A
  // setting of 130 widens by about 48.7; 82 would come out near 0.11, so it is skipped to keep the
  // default at exactly 0.
  if (setting != kDefaultFovSetting) {
    const float half = static_cast<float>(setting) * 0.5f * kDegrees;
    d = 2.0f * std::atan(std::tan(half) * 9.0f / 16.0f) / kDegrees - 52.0f;
  }
  view.fov_widening = w * d;
  view.fov += w * d;
  return m == kCameraModeFighter;
}

float camera_fov_scale(float widening) {
  if (widening == 0.0f) return 1.0f;
  // The constant is tan(26 degrees), half of the 52-degree base view. A widening of 48.7 gives a
  // factor of about 0.40.
  return 0.4877326f / std::tan((widening * 0.5f + 26.0f) * kDegrees);
}

namespace {

// The gates the follow cameras share.
bool follow_applies(const CameraView& view, const World& w, int32_t a, float shake) {
  if (!valid_fighter(a) || !w.battle_data || shake <= 0.0f) return false;
  const Fighter& f = w.fighters[a];
  // The offsets move the look-at target, so a view that doesn't use one is left alone.
  if (f.active != 1 || f.seat == -1 || view.look_at == 0) return false;
  return fighting_or_watch_start(w.battle_state.slots[a]);
}

void push_target(CameraView& view, const FixedVec3& offset, float shake) {
  view.target[0] += shake * fixed(offset.x);
  view.target[1] += shake * fixed(offset.y);
  view.target[2] += shake * fixed(offset.z);
  camera_view_angles(view);
}

void cross(float out[3], const float a[3], const float b[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

void camera_follow_fighter(CameraView& view, const World& w, int32_t a, float shake) {
  if (!follow_applies(view, w, a, shake)) return;
  const Fighter& f = w.fighters[a];
  const FixedVec3& s = f.camera.camera_shake;
  // The push comes before the tilt, because the tilt is worked out from the view's yaw and pitch.
  if (s.x != 0 || s.y != 0 || s.z != 0) push_target(view, s, shake);
  camera_fighter_roll(view, f, w, a, shake);
}

void camera_replay_follow(CameraView& view, const World& w, int32_t a, float shake) {
  if (!follow_applies(view, w, a, shake) || w.battle_phase != 2) return;
  const FixedVec3 sway = fighter_view_point(w.fighters[a], w.stage);
  if (sway.x != 0 || sway.y != 0 || sway.z != 0) push_target(view, sway, shake);
}

void camera_replay_roll(CameraView& view, const World& w, int32_t a, float shake) {
  if (!valid_fighter(a) || w.fighters[a].active != 1 || w.fighters[a].seat == -1) return;
  camera_fighter_roll(view, w.fighters[a], w, a, shake);
}

void camera_fighter_roll(CameraView& view, const Fighter& f, const World& w, int32_t a, float shake) {
  if (!valid_fighter(a)) return;
  const BattleSlot& s = w.battle_state.slots[a];
  if (s.scene != kSlotWatch || hold_of(s) != 0 || shake <= 0.0f) return;
  const FixedVec3& up = f.camera.camera_up;
  if (up.x == 0 && up.y == kFixedOne && up.z == 0) return;
  const float fw[3] = {std::sin(view.yaw) * std::cos(view.pitch), std::sin(view.pitch),
                       std::cos(view.yaw) * std::cos(view.pitch)};
  const float y[3] = {0, 1, 0};
  float r[3], u[3], fu[3], t[3], q[3];
  cross(r, fw, y);
  // Looking straight up or down leaves no horizontal side vector to measure the tilt against; the
  // later check on `t` covers a camera up parallel to the view direction.
  if (dot(r, r) < 1e-8f) return;
  put(u, up);
  cross(fu, fw, u);
  cross(t, fu, fw);
  if (dot(t, t) < 1e-8f) return;
  cross(q, r, fw);
  // `q` and `t` are world up and camera up with their parts along the view direction removed, and
  // the roll is the angle between them. Looking along +z with an up of (-0.5, 0.866, 0) gives 30
  // degrees, of which a shake of 0.5 adds 15.
  view.roll += std::min(1.0f, shake) * std::atan2(dot(r, t), dot(q, t));
}

float battle_fighter_view_fade(const World& w, int32_t a) {
  if (!valid_fighter(a) || !w.battle_data) return 0.0f;
  const Fighter& f = w.fighters[a];
  if (f.active != 1 || f.seat == -1) return 0.0f;
  const float x = static_cast<float>(f.camera.camera_blend) / static_cast<float>(kCameraBlendSteps);
  const bool mode = f.camera.camera_type != 0, other = f.camera.camera_next != 0;
  // Type 0 is the view that counts as fully faded in. With the blend a quarter done, leaving type
  // 0 for another gives 0.25 or 0.75 depending on which of the two fields is nonzero: 0.75 for
  // `camera_type`, 0.25 for `camera_next`.
  if (mode && other) return 0.0f;
  if (mode) return 1.0f - x;
  if (other) return x;
  return 1.0f;
}

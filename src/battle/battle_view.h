// The battle presentation's float view of the last two steps, the State
// member that follows the World. After every step `BattleView::update` turns
// the World before the step and the World after it into two float pictures
// (`BattleSnapshot`s); drawing, cameras, sounds and the HUD blend the two by
// the frame's interpolation factor alpha (0 the previous step, 1 the current
// one) and never read the fixed-point World for positions and poses.
//
// Conversions: a 16.16 value becomes float as the signed integer times 2^-16;
// an angle (quarter turn 2^30) becomes radians times 1.4629181e-09; a fixed
// 3x4 transform becomes a column-major matrix whose columns 0..2 are the
// three axis groups and whose column 3 is the translation.
//
// Blending: positions, times and fields of view linearly; yaw the short way;
// rotation matrices through a normalised linear quaternion blend (not slerp).
// A fighter inactive in either step, a clip change, a slot present in only
// one step and a changed weapon block count are shown as the current step has
// them. Main thread only; the records are plain and fixed in size.
#pragma once
#include <cstdint>

struct SceneCamera;  // a scene camera of the camera rails, not owned
struct World;
struct Fighter;

struct Mat4f {
  float m[16] = {};
};

// A scene camera being played: which one, when, and where it is placed.
struct ScenePlayback {
  const SceneCamera* camera = nullptr;  // null: no scene camera
  float time = 0;                       // steps
  float yaw = 0;                        // radians, turns a relative camera
  float origin[3] = {};                 // places a relative camera
  float blend = 1.0f;                   // weight of the scene camera against the base camera
  float base_eye[3] = {};
  float base_target[3] = {};
};

// A camera as the scene frame and the HUD read it (104 bytes).
struct CameraView {
  float eye[3] = {};
  // Radians; the view direction is (sin yaw cos pitch, sin pitch, cos yaw cos pitch).
  float yaw = 0, pitch = 0;
  uint8_t look_at = 0;  // 1: eye and target give the camera; yaw and pitch derive from them
  uint8_t gap_15[3] = {};
  float target[3] = {};
  float fov = 52.0f;       // vertical, degrees
  float roll = 0;          // radians
  float fov_widening = 0;  // degrees that camera_update_fov added to fov
  ScenePlayback scene;
};

// A fighter's pose in floats: three parts of 32 slot matrices, five mounts,
// four weapons of 16 block matrices.
struct ModelPose {
  Mat4f slots[96];  // part p slot k at 32 p + k
  uint8_t slot_flags[96] = {};
  Mat4f mounts[5];
  uint8_t mount_flags[5] = {};
  uint8_t gap_19a5[3] = {};
  int32_t ik_tips = 0;
  Mat4f blocks[64];  // weapon w block k at 16 w + k
  int32_t block_counts[4] = {};
  ModelPose();
};

struct FighterView {
  uint8_t active = 0;
  uint8_t gap_01[3] = {};
  float position[3] = {};
  float yaw = 0;  // heading, radians
  int32_t clip = 28;
  float clip_time = 0;  // steps
  int32_t motion_state = 11;
  float turn = 0;   // minus the body turn, radians
  float pitch = 0;  // minus the view pitch, radians
  float sway = 0;
  ModelPose pose;
  // Camouflage (camouflage.h fills these).
  int32_t camo_state = 11;
  float camo_timer = 0;  // steps
  float camo_point[3] = {};
  float camo_size = 0;
  float camo_alpha = -1.0f;  // strength; -1 none
  uint8_t hidden = 0;        // set at draw time: the machine is not drawn
  uint8_t gap_end[3] = {};
};

struct BattleSnapshot {
  CameraView camera;  // the main view
  FighterView fighters[6];
  CameraView seat_cameras[4];  // seats 0..3, for split screens
};

struct BattleView {
  BattleSnapshot previous;
  BattleSnapshot current;
  uint8_t key_forward = 0, key_back = 0, key_left = 0, key_right = 0, key_up = 0, key_down = 0, key_fast = 0;
  float look_x = 0, look_y = 0;
  uint8_t looking = 0;
  int32_t viewed_fighter = -1;  // -1: the first seat-0 player
  BattleView() = default;
  // Rebuilds both pictures after a step; the same World twice makes them
  // equal (a fight's first picture).
  void update(const World& previous_world, const World& world);
};

// The conversion of one World; `viewed_fighter` picks the main camera.
void battle_view_snapshot(BattleSnapshot& out, const World& world, int32_t viewed_fighter);
// The free-flight camera of a World without a fight.
void battle_view_world_camera(CameraView& out, const World& world);
// The main camera of a frame, `alpha` (0..1) of the way from the previous
// picture to the current one.
void battle_view_camera(CameraView& out, const BattleView& view, float alpha);
// Seat camera k (k of 4 or more is taken as 0).
void battle_view_seat_camera(CameraView& out, const BattleView& view, int32_t seat, float alpha);
void camera_interpolate(CameraView& out, const CameraView& from, const CameraView& to, float alpha);
// Fighter i's view of a frame; a fighter inactive in either picture is shown
// as the current one has it.
void battle_view_fighter(FighterView& out, const BattleView& view, int32_t fighter, float alpha);
// The rotation blend of two matrices with a lerp of their translations.
void battle_view_lerp_mount(Mat4f& out, const Mat4f& from, const Mat4f& to, float alpha);
// (x, y, z, w) of the rotation in the upper 3x3, by the trace method.
void battle_quat_from_matrix(float out[4], const Mat4f& m);
// Yaw and pitch of the direction from eye to target.
void camera_view_angles(CameraView& view);

static_assert(sizeof(ScenePlayback) == 56);
static_assert(sizeof(CameraView) == 104 && sizeof(ModelPose) == 10684 && sizeof(FighterView) == 10760);
static_assert(sizeof(BattleSnapshot) == 65080);

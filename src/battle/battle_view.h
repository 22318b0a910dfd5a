// The battle presentation's float view of the last two steps, the State
// member that follows the World. Least form: update keeps the fighters'
// presence, position and heading and the free camera's eye; the poses, the
// cameras and the rest of the conversion come with the battle view module.
#pragma once
#include <cstdint>

struct SceneCamera;  // a scene camera track, not owned
struct World;

struct Mat4f {
  float m[16] = {};
};

// A camera as the scene frame and the HUD read it (104 bytes).
struct CameraView {
  float eye[3] = {};
  float yaw = 0, pitch = 0;  // radians
  uint8_t look_at = 0;       // 1: eye and target give the camera
  uint8_t gap_15[3] = {};
  float target[3] = {};
  float fov = 52.0f;  // vertical, degrees
  float roll = 0;
  float fov_widening = 0;
  // Scene playback.
  const SceneCamera* scene = nullptr;
  float scene_time = 0;
  float scene_yaw = 0;
  float scene_origin[3] = {};
  float scene_blend = 1.0f;
  float base_eye[3] = {};
  float base_target[3] = {};
};

// A fighter's pose in floats: three parts of 32 slot matrices, five mounts,
// four weapons of 16 block matrices.
struct ModelPose {
  Mat4f slots[96];
  uint8_t slot_flags[96] = {};
  Mat4f mounts[5];
  uint8_t mount_flags[5] = {};
  uint8_t gap_19a5[3] = {};
  int32_t ik_tips = 0;
  Mat4f blocks[64];
  int32_t block_counts[4] = {};
  ModelPose();
};

struct FighterView {
  uint8_t active = 0;
  uint8_t gap_01[3] = {};
  float position[3] = {};
  float yaw = 0;
  int32_t clip = 28;
  float clip_time = 0;
  int32_t motion_state = 11;
  float turn = 0;
  float pitch = 0;
  float sway = 0;
  ModelPose pose;
  int32_t camo_state = 11;
  float camo_timer = 0;
  float camo_point[3] = {};
  float camo_size = 0;
  float camo_alpha = -1.0f;
  uint8_t hidden = 0;
  uint8_t gap_end[3] = {};
};

struct BattleSnapshot {
  CameraView camera;
  FighterView fighters[6];
  CameraView seat_cameras[4];
};

struct BattleView {
  BattleSnapshot previous;
  BattleSnapshot current;
  uint8_t key_forward = 0, key_back = 0, key_left = 0, key_right = 0, key_up = 0, key_down = 0, key_fast = 0;
  float look_x = 0, look_y = 0;
  uint8_t looking = 0;
  int32_t viewed_fighter = -1;  // -1: the first seat-0 player
  BattleView() = default;
  // After a step: the current picture becomes the previous one and the
  // World after the step the current one.
  void update(const World& previous_world, const World& world);
};

// The main camera of a frame, `alpha` (0..1) of the way from the previous
// picture to the current one.
CameraView battle_view_camera(const BattleView& view, float alpha);
// Fighter i's view of a frame; a fighter new in the current picture is not
// blended.
FighterView battle_view_fighter(const BattleView& view, int32_t fighter, float alpha);

static_assert(sizeof(CameraView) == 104 && sizeof(ModelPose) == 10684 && sizeof(FighterView) == 10760);
static_assert(sizeof(BattleSnapshot) == 65080);

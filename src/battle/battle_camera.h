// The battle camera and the presentation's camera rails: which camera the
// main view shows (following a fighter, the intro, entrance, scene and
// replay shots) and the rail tracks those shots fly along.
//
// Least form: the records with their reset values, the rails' loaded flag
// and the camera's field of view; the camera modes, the shots and the rail
// tracks themselves come with the camera modules, which grow these in place.
#pragma once
#include <cstdint>
#include <string>

struct BattleView;
struct CameraView;
struct World;

// The presentation's camera rails, loaded once per run from the data
// folder's tables/camera_rails.sexp.
struct CameraRails {
  uint8_t loaded = 0;  // first byte: set by the first successful load
};

struct BattleCamera {
  int32_t mode = 0;            // 0 follows the viewed fighter; above 1099 the replay shots
  int32_t stage_selector = 0;  // stage * 2 + night
  int32_t replay_choice = -1;  // the replay camera the front end asks for, -1 none
  int32_t watched_fighter = -1;
};

// Puts the camera back into its state before any fight.
void battle_camera_reset(BattleCamera& camera);
// Marks the rails loaded when data_folder/tables/camera_rails.sexp can be
// read; false with "camera rails: can't read PATH" otherwise.
bool load_camera_rails(CameraRails& rails, const std::string& data_folder, std::string& error);
// Moves the camera after a step from the battle view and the World.
void update_battle_camera(BattleCamera& camera, const CameraRails& rails, BattleView& view, const World& world);
// Adjusts the view camera's field of view for the camera mode and the video
// field-of-view setting (degrees, 82 to 130); least form: unchanged.
void camera_update_fov(CameraView& view, const BattleCamera& camera, int32_t fov_setting);
// The main view's camera choice of a frame; least form: unchanged.
void camera_follow_fighter(CameraView& view, const World& world, int32_t fighter, float shake);
void camera_replay_follow(CameraView& view, const World& world, int32_t fighter, float shake);
void camera_replay_roll(CameraView& view, const World& world, int32_t fighter, float shake);
// Whether fighter i hides from the camera (first person, or the replay
// camera choice c watching it); least form: never.
uint8_t battle_fighter_view_flag(const World& world, int32_t fighter, int32_t choice);

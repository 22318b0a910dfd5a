#include "src/battle/battle_camera.h"

#include <fstream>

#include "src/battle/battle_view.h"

void battle_camera_reset(BattleCamera& camera) { camera = BattleCamera{}; }

bool load_camera_rails(CameraRails& rails, const std::string& data_folder, std::string& error) {
  const std::string path = data_folder + "/tables/camera_rails.sexp";
  if (!std::ifstream(path)) {
    error = "camera rails: can't read " + path;
    return false;
  }
  rails.loaded = 1;
  return true;
}

void update_battle_camera(BattleCamera&, const CameraRails&, BattleView&, const World&) {}

void camera_update_fov(CameraView&, const BattleCamera&, int32_t) {}

void camera_follow_fighter(CameraView&, const World&, int32_t, float) {}
void camera_replay_follow(CameraView&, const World&, int32_t, float) {}
void camera_replay_roll(CameraView&, const World&, int32_t, float) {}
uint8_t battle_fighter_view_flag(const World&, int32_t, int32_t) { return 0; }

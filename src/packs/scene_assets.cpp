#include "src/packs/scene_assets.h"

std::string scene_stage_pack_name(int stage) { return "stage_" + std::to_string(stage); }

const std::vector<MotionTrack>* battle_motion_by_id(const MotionSet& set, int slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= set.slot_clips.size()) return nullptr;
  const int32_t clip = set.slot_clips[static_cast<size_t>(slot)];
  if (clip < 0 || static_cast<size_t>(clip) >= set.clips.size()) return nullptr;
  return &set.clips[static_cast<size_t>(clip)];
}

// What the fight's asset load asks of the packs: the pack name of a stage and
// a motion set's clip by slot. Its own library over the pack records alone, so
// the fight tables and the battle presentation both may use it.
#pragma once
#include <string>
#include <vector>

#include "src/packs/pack_records.h"

// "stage_" and the number.
std::string scene_stage_pack_name(int stage);
// The clip of a slot through the set's slot table; null when the slot or its
// clip index is out of range.
const std::vector<MotionTrack>* battle_motion_by_id(const MotionSet& set, int slot);

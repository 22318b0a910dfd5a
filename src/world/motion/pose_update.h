// Pose update and weapon blocks of a fighter.
// Least form: the machine set-up calls the placement pose; it computes
// nothing yet and returns 0, and the issue that builds the pose grows it here.
#pragma once
#include <cstdint>

struct BattleData;
struct Fighter;

// The pose at placement; the value fighter_setup hands back.
int32_t fighter_pose_place(Fighter& f, const BattleData& data);

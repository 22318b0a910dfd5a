#include "src/world/motion/pose_update.h"

int32_t fighter_pose_place(Fighter&, const BattleData&) { return 0; }

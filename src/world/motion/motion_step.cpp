#include "src/world/motion/motion_step.h"

void fighter_motion_step(Fighter&, const BattleData&, const PadState&, const SeatExtras&, int64_t, bool, StagePart&,
                         bool, bool) {}

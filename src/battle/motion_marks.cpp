#include "src/battle/motion_marks.h"

uint32_t battle_fighter_motion_marks(const World&, const Fighter&, const Fighter&) { return 0; }

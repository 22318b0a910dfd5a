#include "src/world/separation.h"

void sim_separate_fighters(World&) {}

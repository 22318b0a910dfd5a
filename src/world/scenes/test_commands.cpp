#include "src/world/scenes/test_commands.h"

void world_apply_test_commands(World&, uint32_t) {}

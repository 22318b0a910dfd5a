#include "src/world/scenes/slot_scenes.h"

void fighter_scene_step(World&, Fighter&) {}

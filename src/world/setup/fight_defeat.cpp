#include "src/world/setup/fight_defeat.h"

void world_note_defeat(World&, const Fighter&, const Fighter&) {}

void world_start_defeat_scene(World&, const Fighter&, int32_t, bool) {}

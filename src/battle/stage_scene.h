// The stage's model sets and zones.
#pragma once
#include <cstdint>

// The stage zone 0..4 of a position (x, y, z) for a stage selector (stage *
// 2 + night): the zone rules belong to the stage kind, selector / 2.
int32_t scene_stage_zone(int32_t selector, float x, float y, float z);

// Fighter sight: what every fighter sees.
// Least form: the step calls it at its place in the order; it does
// nothing yet and the issue that builds the rule grows it here.
#pragma once
#include <cstdint>

struct World;

void world_update_sight(World& w);

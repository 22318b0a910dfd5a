// Route test commands: the route runner's kill, die and door requests.
// Least form: the step calls it at its place in the order; it does
// nothing yet and the issue that builds the rule grows it here.
#pragma once
#include <cstdint>

struct World;

void world_apply_test_commands(World& w, uint32_t commands);

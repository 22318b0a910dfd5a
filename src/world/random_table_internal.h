// The random table's values, shared by the loader and the draws. The draws
// live apart from the loader so that the simulation links without the packs.
#pragma once
#include <cstdint>

#include "src/world/random_table.h"

extern int32_t g_sim_random_table[kRandomTableSize];

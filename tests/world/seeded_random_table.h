// The random table the in-memory fights draw from (the fight's loader fills
// it from the data folder's rand_table.sexp): values spread over 0..32,767,
// so spreads, shields and criticals vary from draw to draw.
#pragma once
#include "src/world/random_table_internal.h"

inline void seed_random_table() {
  for (int i = 0; i < kRandomTableSize; ++i) g_sim_random_table[i] = (i * 7919) % 32768;
}

#include "bench/battle/six_ai_fight.h"

#include "tests/world/combat_fight.h"
#include "tests/world/seeded_random_table.h"

std::unique_ptr<World> bench_six_ai_fight() { return combat_fight::six_ai(); }
void bench_seed_random_table() { seed_random_table(); }

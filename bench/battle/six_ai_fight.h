// The six-AI fixture fight for the battle benchmark, in a file of its own:
// the world's fixture headers and the game record's headers name their
// states alike.
#pragma once
#include <memory>

struct World;

std::unique_ptr<World> bench_six_ai_fight();
void bench_seed_random_table();

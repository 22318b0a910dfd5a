// The six-AI fixture fight for the battle benchmark, in a file of its own:
// the world's fixture headers and the game record's headers name their
// states alike.
#pragma once
#include <memory>

struct World;
namespace benchmark {
class State;
}

// The benchmarks start the fight again this often.
inline constexpr int kBenchStepsPerFight = 600;

std::unique_ptr<World> bench_six_ai_fight();
void bench_seed_random_table();
// world_step of the six-AI fight once a round, the fight started again
// every kBenchStepsPerFight steps outside the timing; with `copy_previous`
// the World is first copied as the battle run's previous step.
void bench_world_steps(benchmark::State& state, bool copy_previous);

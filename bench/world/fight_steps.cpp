// world_fight_steps MODE N: N rounds of one benchmark's work, for counting
// instructions under callgrind (scripts/world-callgrind.sh subtracts a run of
// N = 0 for the set-up). MODE tick: the busy fight's copy + step + part
// hashes, started over every 60 steps as the benchmark does; MODE thinks:
// the six AI thinks of an even step of the six-AI fight, 200 steps in.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "src/world/ai/ai_driver.h"
#include "src/world/step_input.h"
#include "src/world/world.h"
#include "src/world/world_step.h"
#include "tests/world/combat_fight.h"
#include "tests/world/seeded_random_table.h"
#include "tests/world/world_progress_hash.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "tick") != 0 && std::strcmp(argv[1], "thinks") != 0)) {
    std::fprintf(stderr, "usage: world_fight_steps tick|thinks N\n");
    return 2;
  }
  const long n = std::strtol(argv[2], nullptr, 10);
  seed_random_table();
  uint64_t sink = 0;
  if (std::strcmp(argv[1], "tick") == 0) {
    const std::unique_ptr<World> start = combat_fight::busy_fight();
    auto w = std::make_unique<World>();
    auto previous = std::make_unique<World>();
    const StepInput in = combat_fight::busy_input();
    for (long k = 0; k < n; ++k) {
      if (k % 60 == 0) *w = *start;
      *previous = *w;
      world_step(*w, in);
      sink ^= world_progress_hash(*w);
    }
  } else {
    std::unique_ptr<World> w = combat_fight::six_ai();
    for (int k = 0; k < 200; ++k) world_step(*w, StepInput{});
    w->step = 200;
    const auto keep = std::make_unique<World>(*w);
    for (long k = 0; k < n; ++k) {
      for (int i = 0; i < kFighterCount; ++i) sink += sim_ai_think(*w, i);
      std::memcpy(static_cast<void*>(w->ai), static_cast<const void*>(keep->ai), sizeof w->ai);
      w->random = keep->random;
    }
  }
  std::printf("%llu\n", static_cast<unsigned long long>(sink));
  return 0;
}

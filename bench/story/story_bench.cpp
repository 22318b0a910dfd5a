// The day's line-up with full pools against a copy of the whole World (made
// every fight step), in the same run; the goal is a ratio of at most 0.5
// (the "ratio" counter of BM_lineup_vs_world_copy). And the next-state step
// over 110 trigger rows, goal under 1 microsecond.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "src/story/story_rumble.h"
#include "src/story/story_triggers.h"
#include "src/world/world.h"
#include "tests/fixtures/start_tables.h"

namespace {

// Three tournaments of eight full pools each, a full reserve pool, every
// opponent of the full-size roster fixture admitted.
struct Tables {
  StoryTables story;
  RosterTables roster = fixtures::sample_roster_tables();
  Tables() {
    story.triggers.assign(kTriggerRows, EventTrigger{});
    story.tournaments.assign(kTournamentRows, Tournament{});
    story.rules.assign(kRuleRows, TournamentRule{});
    story.days.assign(kDayRows, DaySchedule{});
    story.pools.assign(kPoolRows, OpponentPool{});
    for (int32_t k = 0; k < 3; ++k) {
      Tournament& t = story.tournaments[k + 1];
      t.level_min = -128;
      t.level_max = 127;
      t.regular_quota = 3;
      t.max_opponents = 5;
      t.reserve_pool = 100 + k;
      for (int32_t i = 0; i < 8; ++i) t.pools[i] = k * 8 + i;
      story.days[0].tournament[k] = k + 1;
    }
    for (int32_t p = 0; p < kPoolRows; ++p) {
      story.pools[p].primary = (p * 9) % 1187;
      for (int32_t j = 0; j < 8; ++j) story.pools[p].alternates[j] = (p * 9 + j + 1) % 1187;
    }
    // Every trigger row tested to its last condition and none firing.
    for (int32_t r = 0; r < kTriggerRows; ++r) {
      story.triggers[r].state = 48 + r;
      story.triggers[r].src = 10;
      story.triggers[r].dst = 20;
      story.triggers[r].predicate = 10;
      story.triggers[r].predicate_kind = kPredicateStoryAtLeast;
      story.triggers[r].predicate_count = 30;
    }
  }
};

const Tables& tables() {
  static Tables t;
  return t;
}

std::unique_ptr<World> fresh_world() {
  auto w = std::make_unique<World>();
  story_reset(w->story, tables().story);
  return w;
}

void BM_lineup_vs_world_copy(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  Tables& t = const_cast<Tables&>(tables());
  auto world = fresh_world();
  auto copy = std::make_unique<World>();
  clock::duration lineup{}, copying{};
  for (auto _ : state) {
    auto t0 = clock::now();
    story_build_lineup(*world, t.story, t.roster, 0);
    benchmark::DoNotOptimize(world->rumble[0].roster[1].value);
    auto t1 = clock::now();
    *copy = *world;
    benchmark::DoNotOptimize(copy->random);
    auto t2 = clock::now();
    lineup += t1 - t0;
    copying += t2 - t1;
  }
  state.counters["ratio"] =
      copying.count() > 0 ? static_cast<double>(lineup.count()) / static_cast<double>(copying.count()) : 0;
  const double n = static_cast<double>(state.iterations());
  state.counters["lineup_us"] = std::chrono::duration<double, std::micro>(lineup).count() / n;
  state.counters["copy_us"] = std::chrono::duration<double, std::micro>(copying).count() / n;
}
BENCHMARK(BM_lineup_vs_world_copy)->Unit(benchmark::kMicrosecond);

void BM_next_state_over_110_rows(benchmark::State& state) {
  auto world = fresh_world();
  int32_t n = 0;
  for (auto _ : state) {
    n += story_next_state(world->story, tables().story, 10, 20);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_next_state_over_110_rows)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();

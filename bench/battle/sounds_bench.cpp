// The three per-step battle sound calls (stage, event and machine sounds)
// on a busy step of the six-AI fight: 128 combat events, 1,024 shots in
// flight and six fighters, with a real Audio on SDL's dummy driver and the
// fixture's banks, against world_step of the same fight in the same run.
// The sound calls' allocations are counted: there must be none. In the game
// the mixer's callback takes the posted commands between two 60 Hz steps;
// back to back, the ring would fill and every step would also pay the
// mixer's share. So each step's commands are taken after its timed calls.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "bench/battle/six_ai_fight.h"
#include "src/audio/audio.h"
#include "src/audio/audio_internal.h"
#include "src/battle/battle_sounds.h"
#include "src/battle/stage_models.h"
#include "src/world/part_tables.h"
#include "src/world/stage_props.h"
#include "src/world/step_input.h"
#include "src/world/world.h"
#include "src/world/world_step.h"
#include "tests/fixtures/battle_sound_banks.h"
#include "tests/fixtures/counting_new.h"

namespace {

void BM_WorldStep(benchmark::State& state) {
  bench_seed_random_table();
  bench_world_steps(state, false);
}

// Every kind of combat event for every fighter, and the whole shot pool in
// flight from the computer fighters' lobbed weapons.
void make_busy(World& w, const WeaponRow& lobbed) {
  for (int i = 0; i < kFighterCount; ++i)
    for (int g = 0; g < 4; ++g)
      if (!w.fighters[i].combat.weapons[g].weapon) w.fighters[i].combat.weapons[g].weapon = &lobbed;
  w.combat.event_count = kCombatEventCount;
  for (int k = 0; k < kCombatEventCount; ++k) {
    CombatEvent& e = w.combat.events[k];
    e.kind = static_cast<uint8_t>(k % 13);
    e.slot = k % kFighterCount;
    e.value = k % 5;
    e.pos = w.fighters[e.slot].pos;
  }
  for (int k = 0; k < kShotCount; ++k) {
    Shot& s = w.combat.shots[k];
    s.state = 1;
    s.weapon = (1 + k % 5) * 5 + k % 4;
    s.pos = w.fighters[k % kFighterCount].pos;
  }
}

void BM_BusySoundStep(benchmark::State& state) {
  bench_seed_random_table();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  AudioStartOptions options;
  options.open_device = 1;
  // Declared before the audio, so the banks outlive it and are gone after.
  struct RemovedAfter {
    std::string dir;
    ~RemovedAfter() { std::filesystem::remove_all(dir); }
  } const banks{battle_fixture::write_sound_banks("sounds_bench")};
  AudioPtr audio = audio_start(banks.dir, &options);
  if (!audio) {
    state.SkipWithError("no audio");
    return;
  }
  const std::unique_ptr<World> start = bench_six_ai_fight();
  auto previous = std::make_unique<World>(*start);
  auto w = std::make_unique<World>(*start);
  world_step(*w, StepInput{});
  WeaponRow lobbed;
  lobbed.delivery = 2;
  make_busy(*w, lobbed);
  auto models = std::make_unique<StageModels>();
  StageProps props;
  StageSoundRecord stage;
  EventSoundRecord events;
  FighterSoundSet fighters;
  battle_load_sounds(stage, *audio, props, 0, *models, w->stage);
  const Vec3 listener{0, 0, 0};
  long allocations = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const long before = fixtures::new_calls();
    const Clock::time_point began = Clock::now();
    battle_stage_sounds(stage, *audio, props, w->stage, *models, listener);
    battle_event_sounds(events, *audio, *previous, *w);
    battle_fighter_sounds(fighters, *audio, *previous, *w, nullptr);
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    allocations += fixtures::new_calls() - before;
    std::lock_guard<std::mutex> lock(audio->mixer_lock);
    audio_drain_commands(audio.get());
  }
  state.counters["allocations"] = static_cast<double>(allocations);
}

}  // namespace

BENCHMARK(BM_WorldStep);
BENCHMARK(BM_BusySoundStep)->UseManualTime();
BENCHMARK_MAIN();

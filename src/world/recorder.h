// The fight recorder's record: the start snapshot of a fight, every step's
// input and the battle hash after it, and the state of a replay of it. Plain
// data over the World's own types, so the battle run that fills it and the
// fight record that reads it both see it; the recording and replay steps are
// the battle run's (src/battle/fight_recorder.h).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "src/world/step_input.h"

struct World;

inline constexpr int32_t kFightRecordSteps = 36000;  // ten minutes at 60 steps a second

struct FightRecorder {
  uint8_t armed = 0;  // record_step appends only while set
  std::shared_ptr<World> start_snapshot;
  std::vector<StepInput> inputs;
  std::vector<uint64_t> hashes;       // battle hash after each recorded step
  uint8_t replaying = 0;              // a replay runs
  uint8_t replay_done = 0;            // inputs used up or fight over; the final line was printed
  int32_t cursor = 0;                 // next recorded step to replay
  std::shared_ptr<World> live_world;  // during a replay, the live World as the replay found it
  int32_t first_mismatch = -1;        // first replayed step whose hash differed, -1 none
};

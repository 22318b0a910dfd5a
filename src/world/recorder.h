// The fight recorder's record: the start snapshot of a fight, every step's
// input and the battle hash after it. Plain data over the World's own types,
// so the battle run that fills it and the fight record that reads it both see
// it; the recording steps are the battle run's (src/battle/fight_recorder.h).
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
  std::vector<uint64_t> hashes;  // battle hash after each recorded step
};

// The fight recorder of a battle run: the start snapshot of a story fight,
// every step's input and the battle hash after it, so that the fight can be
// replayed and a report or crash file can carry it.
// Least form: recording; the replay steps come with the battle run.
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

// Arms, snapshots the World and empties the lists (keeping their capacity).
void battle_record_start(FightRecorder& r, const World& w);
// Appends the input and the battle hash of `after` while armed and below the cap.
void record_step(FightRecorder& r, const StepInput& input, const World& after);

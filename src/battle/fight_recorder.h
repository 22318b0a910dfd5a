// The fight recorder of a battle run: it keeps the start snapshot of a story
// fight, every step's input and the battle hash after it (the record is the
// world's, src/world/recorder.h), so that the fight can be replayed and a
// report or crash file can carry it.
// Least form: recording; the replay steps come with the battle run.
#pragma once
#include "src/world/recorder.h"

// Arms, snapshots the World and empties the lists (keeping their capacity).
void battle_record_start(FightRecorder& r, const World& w);
// Appends the input and the battle hash of `after` while armed and below the cap.
void record_step(FightRecorder& r, const StepInput& input, const World& after);

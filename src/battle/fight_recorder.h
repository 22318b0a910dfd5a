// The fight recorder of a battle run: it keeps the start snapshot of a story
// fight, every step's input and the battle hash after it (the record is the
// world's, src/world/recorder.h), so that the fight can be replayed on the
// same BattleRun with every replayed step's hash compared with the recorded
// one, and a report or crash file can carry it.
//
// A recording holds at most 36,000 steps (ten minutes); a longer fight goes
// on unrecorded past that. The snapshots share the fight's BattleData, so a
// recording keeps it alive after the fight until the next story fight
// records anew. Replay lines go to standard output:
//   "replay: step %d hash %016llx differs from the live fight's %016llx"
//     (the first differing step only)
//   "replay: %d of %zu steps, final hash %016llx matches the live fight's"
//     (or "DIFFERS from the live fight's"), once per replay.
#pragma once
#include "src/world/recorder.h"

// Arms, snapshots the World and empties the lists (keeping their capacity),
// under the fight record's lock.
void battle_record_start(FightRecorder& r, const World& w);
// Appends the input and the battle hash of `after` while armed and below the cap.
void record_step(FightRecorder& r, const StepInput& input, const World& after);
// A start snapshot and at least one input.
bool battle_recorder_has_fight(const FightRecorder& r);
// Swaps the start of the recording into `w` (the live World kept to put
// back), battle phase 2, and starts the replay at step 0.
void battle_replay_enter(FightRecorder& r, World& w);
// The recorded input at the cursor (the cursor stays); false when none is left.
bool battle_next_replay_input(const FightRecorder& r, StepInput& out);
// After a replayed step: compares its hash with the recorded one, moves the
// cursor and prints the final line when the inputs or the fight are over.
void check_replay_step(FightRecorder& r, const World& after);
// Puts the live World back when a replay ran; the replay is over either way
// (replay_done keeps its value).
void battle_restore_live_world(FightRecorder& r, World& w);

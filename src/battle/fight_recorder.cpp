/*
 * Records a fight as a start snapshot plus one input and one hash per step, and plays it back in
 * the caller's World. Entering a replay swaps the snapshot in; each step then takes the input at
 * the cursor, and check_replay_step compares the result and alone moves the cursor on. Restoring
 * puts the kept live World back.
 */
#include "src/battle/fight_recorder.h"

#include <cinttypes>
#include <cstdio>

#include "src/versus/fightrec.h"
#include "src/versus/world_hash.h"
#include "src/world/world.h"

namespace {

constexpr int32_t kReplayPhase = 2;  // battle_phase while a replay runs
constexpr int32_t kFightEnded = 1;   // battle_state.mode once the fight is over

}  // namespace

void battle_record_start(FightRecorder& r, const World& w) {
  // The copy is made outside the lock; only the swap and the clears are in it.
  fightrec_restart(r, std::make_shared<World>(w));
}

void record_step(FightRecorder& r, const StepInput& input, const World& after) {
  if (!r.armed || r.inputs.size() >= static_cast<size_t>(kFightRecordSteps)) return;
  fightrec_append(r, input, fightrec_hash_battle(after));
}

bool battle_recorder_has_fight(const FightRecorder& r) { return r.start_snapshot && !r.inputs.empty(); }

void battle_replay_enter(FightRecorder& r, World& w) {
  // Disarmed before anything else, so a record_step call during the replay cannot append to the
  // record being played.
  r.armed = 0;
  // The live World has to be copied before the next line overwrites it. The snapshot must exist,
  // which battle_recorder_has_fight confirms.
  r.live_world = std::make_shared<World>(w);
  w = *r.start_snapshot;
  w.battle_phase = kReplayPhase;
  r.replaying = 1;
  r.replay_done = 0;
  r.cursor = 0;
  r.first_mismatch = -1;
}

bool battle_next_replay_input(const FightRecorder& r, StepInput& out) {
  if (r.cursor < 0 || static_cast<size_t>(r.cursor) >= r.inputs.size()) return false;
  out = r.inputs[static_cast<size_t>(r.cursor)];
  return true;
}

void check_replay_step(FightRecorder& r, const World& after) {
  const int32_t i = r.cursor;
  r.cursor = i + 1;
  const uint64_t h = fightrec_hash_battle(after);
  const size_t at = static_cast<size_t>(i);
  if (r.first_mismatch == -1 && at < r.hashes.size() && h != r.hashes[at]) {
    r.first_mismatch = i;
    std::printf("replay: step %d hash %016" PRIx64 " differs from the live fight's %016" PRIx64 "\n", i, h,
                r.hashes[at]);
  }
  // The cursor has already moved on: with 3 inputs, the check of step 2 sets it to 3 and ends the
  // replay.
  const bool over = static_cast<size_t>(r.cursor) >= r.inputs.size() || after.battle_state.mode == kFightEnded;
  if (!over || r.replay_done) return;
  std::printf("replay: %d of %zu steps, final hash %016" PRIx64 " %s\n", r.cursor, r.inputs.size(), h,
              r.first_mismatch == -1 ? "matches the live fight's" : "DIFFERS from the live fight's");
  std::fflush(stdout);
  r.replay_done = 1;
}

void battle_restore_live_world(FightRecorder& r, World& w) {
  if (r.replaying && r.live_world) w = *r.live_world;
  r.live_world.reset();
  r.replaying = 0;
}

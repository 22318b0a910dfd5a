#include "src/battle/fight_recorder.h"

#include "src/versus/fightrec.h"
#include "src/versus/world_hash.h"
#include "src/world/world.h"

void battle_record_start(FightRecorder& r, const World& w) {
  r.armed = 1;
  r.start_snapshot = std::make_shared<World>(w);
  r.inputs.clear();
  r.hashes.clear();
}

void record_step(FightRecorder& r, const StepInput& input, const World& after) {
  if (!r.armed || r.inputs.size() >= static_cast<size_t>(kFightRecordSteps)) return;
  fightrec_append(r, input, fightrec_hash_battle(after));
}

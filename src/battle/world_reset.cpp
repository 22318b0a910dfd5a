#include "src/battle/world_reset.h"

#include <algorithm>
#include <memory>

#include "src/world/world.h"

void reset_world(World& w) {
  // The construction values come from a constructed World; it is too big for
  // the stack of every caller.
  const auto fresh = std::make_unique<World>();
  w.step = 0;
  w.battle_data.reset();
  std::copy(std::begin(fresh->fighters), std::end(fresh->fighters), w.fighters);
  w.combat = fresh->combat;
  w.battle_phase = fresh->battle_phase;
  std::copy(std::begin(fresh->huds), std::end(fresh->huds), w.huds);
  std::copy(std::begin(fresh->lock_warnings), std::end(fresh->lock_warnings), w.lock_warnings);
  std::copy(std::begin(fresh->ai), std::end(fresh->ai), w.ai);
  VersusMatch vs = fresh->vs;
  std::copy(std::begin(w.vs.wins), std::end(w.vs.wins), vs.wins);
  std::copy(std::begin(w.vs.losses), std::end(w.vs.losses), vs.losses);
  w.vs = vs;
  w.stage = fresh->stage;
  w.battle_state = fresh->battle_state;
}

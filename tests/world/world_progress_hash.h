// The progress parts of a World (story, garages, profile, the four rumble
// contexts and the four seats' buttons) folded in one chain, as the
// benchmark and the determinism run take them after every step.
#pragma once
#include <cstdint>

#include "src/world/world.h"
#include "src/world/world_hash.h"

inline uint64_t world_progress_hash(const World& w) {
  uint64_t h = kWorldHashBasis;
  world_hash_story(h, w.story);
  world_hash_garages(h, w.garages);
  world_hash_profile(h, w.profile);
  for (const RumbleContext& r : w.rumble) world_hash_rumble(h, r);
  for (const PlayerButtons& b : w.player_buttons) world_hash_player_buttons(h, b);
  return h;
}

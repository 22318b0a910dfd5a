#include "src/world/setup/story_reads.h"

#include "src/world/rumble.h"
#include "src/world/story_progress.h"

int32_t world_ticket_beaten_state(const StoryProgress& story, const OpponentTicket& t) {
  constexpr uint32_t kPools = sizeof story.pools / sizeof story.pools[0];
  constexpr uint32_t kTournaments = sizeof story.tournament_won;
  const bool pool_ok = static_cast<uint32_t>(t.pool) < kPools;
  switch (t.role) {
    case 2:  // a tournament's fixed opponent
      return static_cast<uint32_t>(t.tournament) < kTournaments ? story.tournament_won[t.tournament] : -1;
    case 1:  // a pool's primary
      return pool_ok ? story.pools[t.pool][0] : -1;
    case 0:  // one of a pool's eight alternates
      return pool_ok && static_cast<uint32_t>(t.alternate) < 8 ? story.pools[t.pool][t.alternate + 1] : -1;
    default:
      return -1;
  }
}

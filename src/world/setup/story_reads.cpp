/*
 * Finds the saved beaten-state byte for a tournament or pool place, and reads it for an opponent
 * ticket, so a place is range-checked by one rule.
 */
#include "src/world/setup/story_reads.h"

#include "src/world/rumble.h"
#include "src/world/story_progress.h"

const int8_t* world_beaten_entry(const StoryProgress& story, int32_t role, int32_t pool, int32_t alternate,
                                 int32_t tournament) {
  // Casting an index to unsigned makes one comparison reject both ends: -1 becomes 4294967295,
  // which is past the count.
  constexpr uint32_t kPools = sizeof story.pools / sizeof story.pools[0];
  constexpr uint32_t kTournaments = sizeof story.tournament_won;
  const bool pool_ok = static_cast<uint32_t>(pool) < kPools;
  switch (role) {
    case 2:  // a tournament's fixed opponent
      return static_cast<uint32_t>(tournament) < kTournaments ? &story.tournament_won[tournament] : nullptr;
    case 1:  // a pool's primary
      return pool_ok ? &story.pools[pool][0] : nullptr;
    case 0:  // one of a pool's eight alternates
      // Column 0 holds the primary, so alternates 0 to 7 sit in columns 1 to 8.
      return pool_ok && static_cast<uint32_t>(alternate) < 8 ? &story.pools[pool][alternate + 1] : nullptr;
    default:
      return nullptr;
  }
}

int8_t* world_beaten_entry(StoryProgress& story, int32_t role, int32_t pool, int32_t alternate, int32_t tournament) {
  return const_cast<int8_t*>(
      world_beaten_entry(static_cast<const StoryProgress&>(story), role, pool, alternate, tournament));
}

int32_t world_ticket_beaten_state(const StoryProgress& story, const OpponentTicket& t) {
  const int8_t* e = world_beaten_entry(story, t.role, t.pool, t.alternate, t.tournament);
  // A stored -1 and a missing place give the same answer.
  return e ? *e : -1;
}

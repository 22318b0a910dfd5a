// The World's construction: every field not set here keeps the zero or the
// default its record declares.
#include "src/world/world.h"

#include <cstring>

StoryProgress::StoryProgress() { std::memset(pools, -1, sizeof pools); }

void RumbleContext::init(RumbleContext& r) {
  for (TicketQueue& q : r.queues) q = TicketQueue{};
  r.regular_quota = 0;
  r.entrants = 0;
  for (RosterEntry& e : r.roster) {
    e = RosterEntry{};
    e.ticket.opponent = 0;
    e.ticket.role = 0;
  }
  r.fixed_queued = 0;
  std::memset(r.pool_queued, 0, sizeof r.pool_queued);
  std::memset(r.gap_end, 0, sizeof r.gap_end);
}

World::World() {
  for (RumbleContext& r : rumble) RumbleContext::init(r);
}

int32_t story_slot_of_area(int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  return v <= 7 ? static_cast<int32_t>(v / 2) : 0;
}

int32_t story_current_slot(const StoryProgress& story) { return story.area_selected / 2; }

int save_seat_control_flags(const PlayerButtons& b) { return (b.control == 0 ? 1 : 0) | (b.view_change == 0 ? 2 : 0); }

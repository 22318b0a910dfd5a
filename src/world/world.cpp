// The World's construction: every field not set here keeps the zero or the
// default its record declares.
#include "src/world/world.h"

#include <cstring>

StoryProgress::StoryProgress() { std::memset(pools, -1, sizeof pools); }

namespace {

constexpr RumbleContext empty_rumble() {
  RumbleContext r;
  for (RosterEntry& e : r.roster) {
    e.ticket.opponent = 0;
    e.ticket.role = 0;
  }
  return r;
}

}  // namespace

// One copy of a context made once: the line-up resets three every day.
void RumbleContext::init(RumbleContext& r) {
  static constexpr RumbleContext kEmpty = empty_rumble();
  r = kEmpty;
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

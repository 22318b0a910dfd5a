// The simulation's calls up into the story and the tables
// (src/world/setup/setup_calls.h), for the four-compiler harness, which
// builds src/world alone. Its fights link no story or roster tables and
// leave no roster place empty, so the step never reaches these; each one
// traps so a section that starts to reach them fails loudly.
#include <cstdio>
#include <cstdlib>

#include "src/world/setup/setup_calls.h"
#include "src/world/story_progress.h"

namespace {

[[noreturn]] void unreached(const char* name) {
  std::fprintf(stderr, "world_determinism: the step reached %s, which the harness does not build\n", name);
  std::abort();
}

}  // namespace

int32_t tables_opponent_loadout(const RosterTables&, int32_t) { unreached("tables_opponent_loadout"); }
int32_t tables_part_price(const RosterTables&, int32_t, int32_t, int32_t) { unreached("tables_part_price"); }
int32_t story_slot_tournament(const StoryProgress&, const StoryTables&, uint32_t, uint32_t) {
  unreached("story_slot_tournament");
}
int32_t story_tournament_rule(const StoryTables&, int32_t) { unreached("story_tournament_rule"); }
bool story_rumble_draw_ticket(World&, uint32_t, OpponentTicket&, int32_t&) { unreached("story_rumble_draw_ticket"); }
void story_rumble_fill_roster(World&, const RosterTables&, uint32_t, uint32_t, const OpponentTicket&, int32_t) {
  unreached("story_rumble_fill_roster");
}
void story_rumble_return_ticket(World&, const StoryTables&, const RosterTables&, uint32_t, const RosterEntry&, bool,
                                bool) {
  unreached("story_rumble_return_ticket");
}
void story_mark_ticket_beaten(StoryProgress&, const OpponentTicket&) { unreached("story_mark_ticket_beaten"); }

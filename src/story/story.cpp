#include "src/story/story.h"

#include <cerrno>
#include <cstdlib>

#include "src/world/world.h"

namespace {

// The schedule row's tournament of a day and slot; no schedule is loaded yet.
int32_t story_slot_tournament(const StoryProgress&, const StoryTables&, int32_t, uint32_t) { return -1; }

}  // namespace

void story_begin_new_game(StoryProgress& story, StoryTables&, int) {
  story.day = 0;
  story.money = 20000;
}

// Least form: no tournament rows are loaded yet, so no tournament has a kind.
int32_t story_tournament_rule(const StoryTables&, int32_t) { return -1; }

void story_build_lineup(World& world, StoryTables& tables, RosterTables&, int32_t day) {
  for (uint32_t k = 0; k < 3; ++k) {
    int32_t t = story_slot_tournament(world.story, tables, day, k);
    // Entering a tournament needs its rows; none exist before the tables load.
    if (t < 0) world.story.lineup[k] = -1;
  }
}

void story_dev_entry(World& world, RosterTables&) {
  const char* text = std::getenv("KESTRELGRIND_DEV_ENTRY");
  if (!text || !*text) return;
  char* end = nullptr;
  errno = 0;
  // Any loadout number will do: the roster tables read a bad row as row 0.
  std::strtol(text, &end, 0);
  if (end == text || *end != '\0' || errno != 0) return;
  RumbleContext& context = world.rumble[story_slot_of_area(world.story.area_selected)];
  RosterEntry& entry = context.roster[0];
  entry = RosterEntry{};
  entry.player = 0;
  world.battle_state.result = BattleResult{};
}

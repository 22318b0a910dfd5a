// world_tournament_class on its own: it reads the story tables through
// story_tournament_rule, which the story defines, so only its callers link
// the story.
#include "src/world/queries.h"
#include "src/world/world.h"

int32_t world_tournament_class(const World& w) {
  int32_t slot = story_current_slot(w.story);
  if (static_cast<uint32_t>(slot) >= 4 || !w.story_tables) return -1;
  int32_t k = story_tournament_rule(*w.story_tables, w.story.lineup[slot]);
  if (k < 0) return -1;
  if (k > 24) return 8;
  static constexpr int32_t kClass[25] = {6, 2, 3, 4, 5, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 1, 0, 7};
  return kClass[k];
}

#include "src/world/setup/fight_result.h"
#include "src/world/setup/setup_calls.h"
#include "src/world/world.h"

bool world_day_rule_special(const World& w) {
  constexpr int32_t kTournaments = 56, kVenueRuleA = 22, kVenueRuleB = 23;
  const int32_t a = w.story.area_selected;
  if (!w.story_tables || a < -1 || a > 7 || a == 6 || a == 7) return false;
  const int8_t slot = static_cast<int8_t>(a / 2);  // -1 reads slot 0
  // story_slot_tournament makes the special tournament's post-game substitution.
  const int32_t t =
      story_slot_tournament(w.story, *w.story_tables, static_cast<uint32_t>(w.story.day), static_cast<uint32_t>(slot));
  if (t < 0 || t >= kTournaments) return false;
  const int32_t rule = story_tournament_rule(*w.story_tables, t);
  return rule == kVenueRuleA || rule == kVenueRuleB;
}

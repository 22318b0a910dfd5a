/*
 * Builds the line-up for a fight: the first entrant's parts, the player's build id and the list of
 * all build ids the fight may need. A test request first enters its tournament and redraws the
 * whole roster, which must happen before anything is read from it. The id list then takes in the
 * roster, the queued tickets and the tournament's candidates, so it reaches beyond the fighters
 * present at the start.
 */
#include "src/world/setup/fight_lineup.h"

#include <algorithm>

#include "src/world/setup/setup_calls.h"
#include "src/world/step_codes.h"
#include "src/world/world.h"

namespace {

constexpr int32_t kQueueTickets = 72;

}  // namespace

EntrantBuild& world_entrant_from_rumble(EntrantBuild& out, const RosterEntry& e) {
  const BuildRecord& b = e.build;
  out.body = b.body.id;
  out.body_tune = b.body.tune;
  out.leg = b.leg.id;
  out.leg_tune = b.leg.tune;
  out.chip = b.chip.id;
  out.chip_tune = b.chip.tune;
  // This order fixes the weapon indices: 0 and 1 are the arms, 2 and 3 the back.
  const BuildPart* weapons[4] = {&b.arm_a, &b.arm_b, &b.back_a, &b.back_b};
  for (int i = 0; i < 4; ++i) {
    out.weapon[i] = weapons[i]->id;
    out.weapon_tune[i] = weapons[i]->tune;
  }
  out.color = b.color;
  out.sticker = b.sticker;
  for (int i = 0; i < 10; ++i) out.option[i] = b.option[i];
  return out;
}

int32_t world_entrant_build_id(const World& w, const RosterEntry& e, const FightSetupRequest& r,
                               const RosterTables& roster) {
  // Without a rental the player's own build gets the loadout count as its id, one past the last
  // table index: with 40 loadouts it is 40, which no opponent's row uses. An entry with neither a
  // player nor an opponent falls back to 0.
  if (e.player >= 0)
    return w.battle_state.result.rental && r.rental_build >= 0 ? r.rental_build : tables_loadout_count(roster);
  return e.ticket.opponent >= 0 ? tables_opponent_loadout(roster, e.ticket.opponent) : 0;
}

// Draws for places first to 5 and leaves earlier ones alone. A place whose draw fails is marked
// empty rather than keeping its old entrant.
void world_fill_rumble_roster(World& w, const RosterTables& roster, int slot, int first) {
  for (int k = first; k <= 5; ++k) {
    OpponentTicket ticket{-1, -1, 0, -1, -1};
    int32_t value = 0;
    if (story_rumble_draw_ticket(w, static_cast<uint32_t>(slot), ticket, value)) {
      story_rumble_fill_roster(w, roster, static_cast<uint32_t>(slot), static_cast<uint32_t>(k), ticket, value);
    } else {
      w.rumble[slot].roster[k].player = kEmptyPlace;
    }
  }
}

BattleLineup& world_build_lineup(BattleLineup& out, World& w, const FightSetupRequest& r, const RosterTables& roster,
                                 const StoryTables& story) {
  const int slot = story_slot_of_area(w.story.area_selected);
  RumbleContext& R = w.rumble[slot];
  if (r.test) {
    // A negative request means the tournament already lined up for this slot; if that is negative
    // too, none is entered and the roster is filled from the present state.
    const int32_t t = r.test_tournament >= 0 ? r.test_tournament : w.story.lineup[slot];
    if (t >= 0) story_rumble_enter(w, story, roster, static_cast<uint32_t>(slot), t);
    world_fill_rumble_roster(w, roster, slot, 0);
    R.entrants = 6;
  }
  // The caller's object may be reused, so both lists are emptied before being filled.
  out.build_ids.clear();
  out.entrants.clear();
  world_entrant_from_rumble(out.entrants.emplace_back(), R.roster[0]);
  out.player_build = world_entrant_build_id(w, R.roster[0], r, roster);
  for (const RosterEntry& e : R.roster) {
    if (e.player != kEmptyPlace) out.build_ids.push_back(world_entrant_build_id(w, e, r, roster));
  }
  for (const TicketQueue& q : R.queues) {
    // Caps the loop at 72 tickets even if the stored count is larger.
    const int32_t n = std::min(q.count, kQueueTickets);
    for (int32_t i = 0; i < n; ++i) {
      // Tickets without an opponent row have no loadout to look up.
      const int32_t row = q.tickets[i].opponent;
      if (row >= 0) out.build_ids.push_back(tables_opponent_loadout(roster, row));
    }
  }
  std::vector<int32_t> candidates;
  tables_tournament_candidates(story, w.story.lineup[slot], candidates);
  for (int32_t c : candidates) {
    if (c >= 0) out.build_ids.push_back(tables_opponent_loadout(roster, c));
  }
  // unique drops only neighbouring repeats, so the sort has to come first: 7, 3, 7 becomes 3, 7, 7
  // and then 3, 7.
  std::sort(out.build_ids.begin(), out.build_ids.end());
  out.build_ids.erase(std::unique(out.build_ids.begin(), out.build_ids.end()), out.build_ids.end());
  return out;
}

/*
 * Answers questions about the fight in progress and prices it once it is decided. The queries only
 * read the world: the special-venue test goes from the selected area and day to a tournament and
 * its rule, while the two scene queries walk the fighters and look up each one's battle slot, an
 * out-of-range slot index reading slot 0. world_fight_result writes nothing but the battle state's
 * result, and it takes the rental shift from that same result, so the shift has to be in place
 * beforehand.
 */
#include <algorithm>

#include "src/world/queries.h"
#include "src/world/setup/fight_result.h"
#include "src/world/setup/setup_calls.h"
#include "src/world/world.h"

namespace {

constexpr int32_t kMaxPrize = 99999999;
constexpr int32_t kPartBody = 0, kPartLeg = 1, kPartArm = 2, kPartBack = 3;

// Seconds-of-value to money: single precision as the repair prices were
// always reckoned; each product and the sum round to float (the library is
// built without contraction), then truncate.
int32_t repair_amount(uint32_t priced, uint32_t base) {
  // A tuned price of 12000 over an untuned price of 5000 gives 120 + 1000 = 1120. Reckoning in
  // double could change which sums truncate to the next lower amount.
  const float at_tune = static_cast<float>(priced) * 0.01f;
  const float at_zero = static_cast<float>(base) * 0.2f;
  const float sum = at_tune + at_zero;
  // Prices come from data; a sum beyond the 32-bit range counts as its top.
  return sum >= 2147483648.0f ? INT32_MAX : static_cast<int32_t>(sum);
}

uint32_t price(const RosterTables& roster, int32_t kind, int32_t part, int32_t tune) {
  return static_cast<uint32_t>(tables_part_price(roster, kind, part, tune));
}

int32_t part_repair(const RosterTables& roster, int32_t kind, const BuildPart& p) {
  if (p.id == -1) return 0;
  return repair_amount(price(roster, kind, p.id, p.tune), price(roster, kind, p.id, 0));
}

}  // namespace

bool world_day_rule_special(const World& w) {
  constexpr int32_t kTournaments = 56, kVenueRuleA = 22, kVenueRuleB = 23;
  const int32_t a = w.story.area_selected;
  if (!w.story_tables || a < -1 || a > 7 || a == 6 || a == 7) return false;
  // Truncating division puts areas 0 and 1 in slot 0, 2 and 3 in slot 1, 4 and 5 in slot 2.
  const int8_t slot = static_cast<int8_t>(a / 2);  // -1 reads slot 0
  // story_slot_tournament makes the special tournament's post-game substitution.
  const int32_t t =
      story_slot_tournament(w.story, *w.story_tables, static_cast<uint32_t>(w.story.day), static_cast<uint32_t>(slot));
  if (t < 0 || t >= kTournaments) return false;
  const int32_t rule = story_tournament_rule(*w.story_tables, t);
  return rule == kVenueRuleA || rule == kVenueRuleB;
}

bool world_fighter_special_venue(const World& w, const RosterEntry& e) {
  if (e.ticket.role != 2) return false;
  return e.queue == 1 || world_day_rule_special(w);
}

bool world_scene_blocks(const World& w, int except) {
  if (w.battle_phase == 4) return false;
  for (int k = 0; k < kFighterCount; ++k) {
    const Fighter& f = w.fighters[k];
    if (k == except || !f.active) continue;
    const int32_t s = w.battle_state.slots[f.slot >= 0 && f.slot < 6 ? f.slot : 0].scene;
    if (f.seat != -1) {
      if (s != 0) return true;
    } else if (fighter_rumble_entrant(w, f).ticket.role == 2 && s != 0 && s != 6) {
      return true;
    }
  }
  return false;
}

const EndingShot* world_ending_scene(const World& w) {
  if (w.battle_phase != 3 && w.battle_phase != 6) return nullptr;
  if (!w.battle_data || !w.battle_data->scene_ending.loaded) return nullptr;
  for (int k = 0; k < kFighterCount; ++k) {
    const Fighter& f = w.fighters[k];
    if (!f.active || f.seat == -1) continue;
    const int32_t s = w.battle_state.slots[f.slot >= 0 && f.slot < 6 ? f.slot : 0].scene;
    if (s >= 8 && s <= 18) return &w.battle_data->scene_ending.shots[s - 8];
  }
  return nullptr;
}

void world_fight_result(World& w, const Fighter& f) {
  BattleState& bs = w.battle_state;
  if (!bs.live || w.battle_phase != 0 || !w.roster_tables) return;
  const RosterTables& roster = *w.roster_tables;
  const BuildRecord& b = fighter_rumble_entrant(w, f).build;
  BattleResult& r = bs.result;
  r.kills = f.combat.kills;
  r.steps = bs.steps;
  r.money_before = w.story.money;

  // A rental halves the score; a byte of 32 or more shifts every bit out.
  const uint32_t s = r.rental >= 32 ? 0u : static_cast<uint32_t>(f.combat.score) >> r.rental;
  // A score of 3000 with a rental shift of 1 and money_won 3 pays 1500 * 3 = 4500. The product is
  // taken in 64 bits so that the cap applies before it narrows to 32.
  const int64_t m = w.story.money_won < 2 ? 1 : w.story.money_won;
  r.prize = s > 0 ? static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(s) * m, kMaxPrize)) : 0;

  const BuildPart* weapons[4] = {&b.arm_a, &b.arm_b, &b.back_a, &b.back_b};
  const bool returned = f.combat.durability > 0;
  r.returned = returned ? 1 : 0;
  r.frame_repair = 0;
  r.broken_weapons = 0;
  if (!returned) {
    // Body and leg go through repair_amount as one sum, so the fraction is cut once and not once
    // per part.
    const uint32_t tuned =
        price(roster, kPartBody, b.body.id, b.body.tune) + price(roster, kPartLeg, b.leg.id, b.leg.tune);
    const uint32_t base = price(roster, kPartBody, b.body.id, 0) + price(roster, kPartLeg, b.leg.id, 0);
    r.frame_repair = repair_amount(tuned, base);
  }
  // A destroyed machine pays for all four mounts, a returned one just for its broken ones. The
  // order of weapons must match part_broken: arms first, then backs.
  for (int k = 0; k < 4; ++k) {
    const bool broken = f.combat.part_broken[k] != 0;
    const int32_t kind = k < 2 ? kPartArm : kPartBack;
    r.weapon_repair[k] = !returned || broken ? part_repair(roster, kind, *weapons[k]) : 0;
    if (broken) ++r.broken_weapons;
  }
  // Added as unsigned, since overflow of a signed sum would be undefined.
  uint32_t total = static_cast<uint32_t>(r.frame_repair);
  for (int32_t c : r.weapon_repair) total += static_cast<uint32_t>(c);
  r.repairs = static_cast<int32_t>(total);
}

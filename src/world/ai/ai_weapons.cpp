/*
 * Derives an AI fighter's weapon, camouflage and reaction settings from its level, then uses them
 * in each think to choose the flags to press. sim_ai_set_fire_params must run before
 * sim_ai_setup_weapons, which spreads the first waits around its bases. Range checks mark entries
 * as in reach, the ammunition check drops requests, and sim_ai_fire_weapons turns marks, waits and
 * chances into fire_request before pressing it. AiState carries all of this from think to think,
 * so a request stays up until a later decision or clear lowers it.
 */
#include "src/world/ai/ai_weapons.h"

#include "src/world/ai/ai_driver.h"
#include "src/world/ai/ai_helpers.h"
#include "src/world/ai/ai_internal.h"
#include "src/world/queries.h"
#include "src/world/random_table.h"
#include "src/world/world.h"

namespace {

// The slot of an active entry, -1 for an inactive one or a slot outside 0..3.
int32_t entry_slot(const AiWeapon& e) { return e.active == 1 && e.slot >= 0 && e.slot < 4 ? e.slot : -1; }

// The weapon ids of the fighter's build in the order arm a, arm b, back a,
// back b; false when there is no build to read.
bool build_weapons(const AiContext& c, int32_t ids[4]) {
  const World& w = *c.world;
  const Fighter& f = *c.fighter;
  // A build id past the end of the list falls back to row 0, while a negative id takes the build
  // of the rumble entrant in the fighter's own slot.
  if (f.build_id >= 0) {
    if (!w.battle_data) return false;
    const std::vector<EntrantBuild>& builds = w.battle_data->entrants();
    if (builds.empty()) return false;
    const size_t id = static_cast<size_t>(f.build_id);
    const EntrantBuild& b = builds[id < builds.size() ? id : 0];
    for (int k = 0; k < 4; ++k) ids[k] = b.weapon[k];
    return true;
  }
  if (f.slot < 0 || f.slot >= kFighterCount) return false;
  const BuildRecord& b = world_rumble_entrant(w, f.slot).build;
  ids[0] = b.arm_a.id;
  ids[1] = b.arm_b.id;
  ids[2] = b.back_a.id;
  ids[3] = b.back_b.id;
  return true;
}

// An id outside the table, negative included, takes row 0, and an empty table gives behaviour 0
// with lock rule 0.
WeaponBehaviour weapon_rule(const std::vector<WeaponBehaviour>& rules, int32_t id) {
  if (rules.empty()) return {0, 0};
  const size_t row = static_cast<size_t>(id);
  return rules[id >= 0 && row < rules.size() ? row : 0];
}

// The weapon's permit bit in fire_permits by its behaviour, 0 for none.
uint32_t permit_bit(int32_t behavior) {
  switch (behavior) {
    case 0:
      return 4;
    case 1:
      return 2;
    case 2:
      return 8;
    case 5:
      return 1;
    // Behaviours 3, 4 and 6 end here, so no bit of fire_permits can force them.
    default:
      return 0;
  }
}

// The request stays up for the drawn wait: with fire_wait 3, the target in sight and no permit,
// two thinks leave it alone and the third decides anew. Clearing in_range makes that decision
// depend on a new range mark.
void fire_entry(AiContext& c, AiWeapon& e, int32_t slot) {
  c.ai->fire_request[slot] = 1;
  e.in_range = 0;
  e.fire_wait = static_cast<int16_t>(sim_ai_spread(c, c.ai->fire_wait_base, 2));
}

void hold_entry(AiContext& c, AiWeapon& e, int32_t slot) {
  c.ai->fire_request[slot] = 0;
  e.fire_wait = static_cast<int16_t>(sim_ai_spread(c, c.ai->fire_wait_base, 2));
}

// Whether the lock rule lets a weapon whose chance held fire now.
bool lock_allows(const AiContext& c, const AiWeapon& e) {
  // Without a target there is no lock to ask for, so rules 2 and 3 let the shot through.
  if (e.lock_rule == 2 || e.lock_rule == 3) {
    const int32_t target = ai_target(*c.ai);
    return target < 0 || c.hud->locked_on[target] == 1;
  }
  if (e.lock_rule == 1 && e.behavior == 6) return c.hud->melee_locked == 1;
  return true;
}

}  // namespace

// Higher levels fire more readily and wait less. At level 0 the chance is 11520 / 125 = 92 of 256
// and the fire wait base 1440 / 54 = 26; at level 80 they are 256 and 320 / 54 = 5.
void sim_ai_set_fire_params(AiContext& c) {
  AiState& ai = *c.ai;
  const int64_t l = sim_ai_level(c);
  ai.firing_count = 0;
  ai.level_square = static_cast<int32_t>(static_cast<uint64_t>((l + 128) * (l + 128)) / 10000 + 1);
  ai.fire_chance = static_cast<int16_t>((256 * l + 11520) / 125);
  ai.fire_wait_base = static_cast<int16_t>((1440 - 14 * l) / 54);
  ai.level_wait = static_cast<int16_t>((30 * l + 2970) / 198);
  ai.burst_wait_base = static_cast<int16_t>((2100 - 30 * l) / 70);
}

void sim_ai_setup_weapons(AiContext& c) {
  AiState& ai = *c.ai;
  for (AiWeapon& e : ai.weapons) {
    e.active = 0;
    e.slot = 0;
    e.in_range = 0;
    e.fire_wait = e.burst_wait = e.aim_flags = 0;
    e.behavior = e.lock_rule = 0;
  }
  int32_t ids[4];
  if (!build_weapons(c, ids)) return;
  int next = 0;
  for (int32_t k = 0; k < 4; ++k) {
    // Missing weapons leave no hole: ids 7, -1, 9, -1 fill entries 0 and 1, which keep slots 0 and
    // 2.
    if (ids[k] == -1) continue;
    AiWeapon& e = ai.weapons[next++];
    e.active = 1;
    e.slot = k;
    e.in_range = 0;
    e.fire_wait = static_cast<int16_t>(sim_ai_spread(c, ai.fire_wait_base, 2));
    e.burst_wait = static_cast<int16_t>(sim_ai_spread(c, ai.burst_wait_base, 2));
    e.aim_flags = 0;
    const WeaponBehaviour rule = weapon_rule(k < 2 ? c.tables->arm_weapons : c.tables->back_weapons, ids[k]);
    e.behavior = rule.behavior;
    e.lock_rule = rule.lock_rule;
  }
}

// At level 0 the wait base is 3810 / 20 = 190, the chance 5120 / 80 = 64 of 256 and the share
// 32768, half of the 65536 maximum.
void sim_ai_set_camo_params(AiContext& c) {
  AiState& ai = *c.ai;
  const int64_t l = sim_ai_level(c);
  ai.camo_hold = 0;
  ai.camo_wait_base = ai.camo_wait = static_cast<int16_t>((30 * l + 3810) / 20);
  ai.camo_chance = static_cast<int16_t>((256 * l + 5120) / 80);
  int64_t share = 256 * l + 32768;
  if (share > INT32_MAX) share = INT32_MAX;
  ai.camo_share = static_cast<Fixed>(share < 0 ? 0 : share > 65536 ? 65536 : share);
}

void sim_ai_set_stat_bands(AiContext& c) {
  AiState& ai = *c.ai;
  const int32_t l = sim_ai_level(c);
  if (l <= 0) {
    ai.boost_chance = ai.jump_chance = ai.dodge_chance = 0;
    return;
  }
  // Bands are 20 levels wide, so level 45 reads row 2; from level 400 on the last of the 20 rows
  // is used, which keeps the index in bounds.
  const int band = l < 400 ? l / 20 : 19;
  ai.boost_chance = static_cast<int16_t>(c.tables->stat_bands[band][0]);
  ai.jump_chance = static_cast<int16_t>(c.tables->stat_bands[band][1]);
  ai.dodge_chance = static_cast<int16_t>(c.tables->stat_bands[band][2]);
}

void sim_ai_clear_fire_requests(AiContext& c) {
  for (const AiWeapon& e : c.ai->weapons) {
    const int32_t s = entry_slot(e);
    if (s >= 0) c.ai->fire_request[s] = 0;
  }
}

void sim_ai_check_ammo(AiContext& c) {
  Fixed a[4];
  a[0] = world_weapon_ammo(*c.world, c.index, 0);
  a[1] = world_weapon_ammo(*c.world, c.index, 1);
  a[3] = world_weapon_ammo(*c.world, c.index, 2);
  a[2] = world_weapon_ammo(*c.world, c.index, 3);
  for (const AiWeapon& e : c.ai->weapons) {
    const int32_t s = entry_slot(e);
    if (s >= 0 && a[s] < 1) c.ai->fire_request[s] = 0;
  }
  // Added as unsigned because signed overflow would be undefined; the total is then judged as a
  // signed number.
  const uint32_t sum = static_cast<uint32_t>(a[0]) + static_cast<uint32_t>(a[1]) + static_cast<uint32_t>(a[2]) +
                       static_cast<uint32_t>(a[3]);
  c.ai->out_of_ammo = static_cast<int32_t>(sum) <= 0 ? 1 : 0;
}

void sim_ai_roll_aims(AiContext& c) {
  const int32_t l = sim_ai_level(c);
  // Shifts levels -128..127 onto 0..255, so level 0 sets the aim bit with a chance of 128 in 255.
  const int32_t b = l < -128 ? 0 : l < 127 ? l + 128 : 255;
  for (AiWeapon& e : c.ai->weapons) {
    if (entry_slot(e) < 0) continue;
    e.aim_flags = 0;
    if (sim_ai_chance(c, b, 255)) e.aim_flags |= 1;
  }
}

void sim_ai_clear_aims(AiContext& c) {
  for (AiWeapon& e : c.ai->weapons)
    if (entry_slot(e) >= 0) e.aim_flags = 0;
}

bool sim_ai_has_behavior6(const AiContext& c) {
  for (const AiWeapon& e : c.ai->weapons)
    if (entry_slot(e) >= 0 && e.behavior == 6) return true;
  return false;
}

void sim_ai_check_ranges(AiContext& c) {
  AiState& ai = *c.ai;
  const int64_t l = sim_ai_level(c);
  // The limit grows with the level: at 0 it is 16384 / 10000 = 1, so two firing weapons stop new
  // marks, and at 72 it is 4, which four slots cannot exceed.
  if (ai.firing_count > (l + 128) * (l + 128) / 10000) return;
  for (AiWeapon& e : ai.weapons) {
    const int32_t s = entry_slot(e);
    if (s < 0) continue;
    Fixed lo, hi;
    world_weapon_reach(*c.world, c.index, s, lo, hi);
    if (lo <= ai.dist && ai.dist < hi) e.in_range = 1;
  }
}

void sim_ai_react(AiContext& c) {
  AiState& ai = *c.ai;
  // Dodge, jump and boost are tried in that order and the first success ends the search. In these
  // two states flag 2 comes only with the jump (6 = 4 + 2); otherwise it is pressed at once.
  if (sim_ai_in_state4(c) || sim_ai_in_state5(c)) {
    if (sim_ai_chance(c, ai.dodge_chance, 255)) {
      sim_random_next(c.world->random);  // drawn and dropped
      sim_ai_press(c, 0x20);
    } else if (sim_ai_chance(c, ai.jump_chance, 255)) {
      sim_ai_press(c, 6);
    } else if (sim_ai_chance(c, ai.boost_chance, 255)) {
      sim_ai_press(c, 1);
    }
    return;
  }
  sim_ai_press(c, 2);
  if (c.fighter->grounded_once == 1 && sim_ai_chance(c, ai.dodge_chance, 255)) {
    sim_random_next(c.world->random);  // drawn and dropped
    sim_ai_press(c, 0x20);
  } else if (sim_ai_chance(c, ai.jump_chance, 255)) {
    sim_ai_press(c, 4);
  }
}

void sim_ai_camouflage(AiContext& c) {
  World& w = *c.world;
  AiState& ai = *c.ai;
  const int32_t k = sim_ai_entrant_class(w, c.index);
  const int32_t r = world_tournament_class(w);
  int32_t chance = 0;
  // Only every fifteenth think can notice a lock. With r = 2 the chance is 90 in 100, halved to 45
  // when k is 1.
  if (r >= 0 && k > 0 && ai.think_count % 15 == 0) {
    constexpr int32_t kByClass[9] = {100, 100, 90, 70, 30, 20, 40, 100, 50};
    chance = kByClass[r < 8 ? r : 8];
    if (k == 1) chance /= 2;
  }
  if (sim_ai_chance(c, chance, 100)) {
    for (int j = 0; j < kFighterCount; ++j)
      if (j != c.index && c.hud->locking_me[j]) ai.camo_alarm = 1;
  }
  const bool alarm = ai.camo_alarm != 0;
  // Released first, so the flag is down only on a think that switches camouflage on or off.
  sim_ai_release(c, 0x8);
  if (world_fighter_camo_state(w, c.index) != 0) {
    // The value before the decrement is tested, so a hold of 2 lets three thinks pass and presses
    // on the fourth.
    const int16_t hold = ai.camo_hold;
    ai.camo_hold = static_cast<int16_t>(hold - 1);
    if (hold < 0) sim_ai_press(c, 0x8);  // the hold is over: switch it off
    return;
  }
  const int16_t wait = ai.camo_wait;
  ai.camo_wait = static_cast<int16_t>(wait - 1);
  if (wait >= 0 && !alarm) return;
  const bool drawn = sim_ai_chance(c, ai.camo_chance, 256);
  if (alarm || (drawn && ai.camo_always == 0)) {
    sim_ai_press(c, 0x8);
    // The hold is the share of the whole time, stretched by the draw and capped at the whole. With
    // share 32768 and whole 300, a draw of 0 gives 150 and a draw of 32767 gives 165.
    const int64_t t = (int64_t{sim_random_next(w.random)} + 327670) * ai.camo_share;
    const int64_t whole = world_fighter_camo_whole(w, c.index);
    ai.camo_hold = static_cast<int16_t>(t > 0x4FFF5FFFF ? whole : t * whole / 0x4FFF60000);
  }
  // Refilled after a failed chance too, so the next try has to sit out a new wait.
  ai.camo_wait = static_cast<int16_t>(sim_ai_spread(c, ai.camo_wait_base, 2));
}

void sim_ai_fire_weapons(AiContext& c) {
  AiState& ai = *c.ai;
  const SightEntry* s = sim_ai_target_sight(c);
  if (ai.hold_fire > 0) ai.hold_fire = static_cast<int16_t>(ai.hold_fire - 1);
  bool considered[4] = {};
  const int32_t l = sim_ai_level(c);
  const int32_t target = ai_target(ai);
  // Above level 0 the target must also be on screen. When this gate fails no entry is considered,
  // and the second loop drops the requests.
  if (s && !s->occluded && (l <= 0 || (target >= 0 && s->on_screen))) {
    for (int k = 0; k < 4; ++k) {
      AiWeapon& e = ai.weapons[k];
      const int32_t slot = entry_slot(e);
      if (slot < 0) continue;
      const bool permit = (ai.fire_permits & permit_bit(e.behavior)) != 0;
      considered[k] = true;
      if (e.fire_wait > 0) {
        e.fire_wait = static_cast<int16_t>(e.fire_wait - 1);
        if (e.fire_wait != 0 && !permit) continue;
      }
      if (e.in_range == 0) {
        hold_entry(c, e, slot);
        continue;
      }
      const int16_t burst = e.burst_wait;
      e.burst_wait = static_cast<int16_t>(burst - 1);
      if (burst >= 0) continue;
      int32_t p = 4 * ai.fire_chance;
      if (ai.state == 5) p >>= 1;
      // With fire_chance 92, p is 368 and the odds 92; behind 3 raises them to (368 + 184) / 4 =
      // 138, and state 5 halves p beforehand, giving 69.
      int32_t odds = (p + (ai.behind == 3 ? p >> 1 : 0)) / 4;
      if (permit) odds = 256;
      if (e.behavior == 5) ai.hold_fire = ai.hold_fire_base;
      if (sim_ai_chance(c, odds, 256)) {
        // A refused lock changes neither the request nor the waits, so the entry may try again on
        // the next think.
        if (lock_allows(c, e)) fire_entry(c, e, slot);
      } else {
        hold_entry(c, e, slot);
      }
    }
  }
  for (int k = 0; k < 4; ++k) {
    AiWeapon& e = ai.weapons[k];
    const int32_t slot = entry_slot(e);
    if (slot < 0) continue;
    // Runs outside the sight gate, so a behaviour 5 weapon keeps firing after the target is lost,
    // whatever its chance or lock rule said.
    if (e.behavior == 5 && ai.hold_fire > 0) {
      considered[k] = true;
      fire_entry(c, e, slot);
    }
    if (!considered[k]) ai.fire_request[slot] = 0;
  }
  int32_t firing = 0;
  for (const AiWeapon& e : ai.weapons) {
    const int32_t slot = entry_slot(e);
    if (slot >= 0 && ai.fire_request[slot] == 1) ++firing;
  }
  ai.firing_count = firing;
  for (uint32_t slot = 0; slot < 4; ++slot)
    if (ai.fire_request[slot] == 1) sim_ai_press(c, 0x40u << slot);
}

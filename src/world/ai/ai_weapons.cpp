#include "src/world/ai/ai_weapons.h"

#include "src/world/ai/ai_driver.h"
#include "src/world/ai/ai_helpers.h"
#include "src/world/queries.h"
#include "src/world/world.h"

namespace {

// The slot of an active entry, -1 for an inactive one or a slot outside 0..3.
int32_t entry_slot(const AiWeapon& e) { return e.active == 1 && e.slot >= 0 && e.slot < 4 ? e.slot : -1; }

}  // namespace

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

void sim_ai_setup_weapons(AiContext&) {}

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
  const uint32_t sum = static_cast<uint32_t>(a[0]) + static_cast<uint32_t>(a[1]) + static_cast<uint32_t>(a[2]) +
                       static_cast<uint32_t>(a[3]);
  c.ai->out_of_ammo = static_cast<int32_t>(sum) <= 0 ? 1 : 0;
}

void sim_ai_camouflage(AiContext&) {}
void sim_ai_fire_weapons(AiContext&) {}

void sim_ai_roll_aims(AiContext& c) {
  const int32_t l = sim_ai_level(c);
  const int32_t b = l < -128 ? 0 : l < 127 ? l + 128 : 255;
  for (AiWeapon& e : c.ai->weapons) {
    if (e.active != 1) continue;
    e.aim_flags = 0;
    if (sim_ai_chance(c, b, 255)) e.aim_flags = static_cast<int16_t>(e.aim_flags | 1);
  }
}

void sim_ai_clear_aims(AiContext& c) {
  for (AiWeapon& e : c.ai->weapons)
    if (e.active == 1) e.aim_flags = 0;
}

bool sim_ai_has_behavior6(const AiContext& c) {
  for (const AiWeapon& e : c.ai->weapons)
    if (e.active == 1 && e.behavior == 6) return true;
  return false;
}

void sim_ai_check_ranges(AiContext& c) {
  AiState& ai = *c.ai;
  const int64_t l = sim_ai_level(c);
  if (ai.firing_count > static_cast<int64_t>(static_cast<uint64_t>((l + 128) * (l + 128)) / 10000)) return;
  for (AiWeapon& e : ai.weapons) {
    const int32_t s = entry_slot(e);
    if (s < 0) continue;
    Fixed lo = 0, hi = 0;
    world_weapon_reach(*c.world, c.index, s, lo, hi);
    if (lo <= ai.dist && ai.dist < hi) e.in_range = 1;
  }
}

void sim_ai_react(AiContext&) {}

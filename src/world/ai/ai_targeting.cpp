#include "src/world/ai/ai_targeting.h"

#include "src/world/ai/ai_driver.h"
#include "src/world/ai/ai_helpers.h"
#include "src/world/ai/ai_internal.h"
#include "src/world/ai/ai_steering.h"
#include "src/world/queries.h"
#include "src/world/random_table.h"
#include "src/world/world.h"

namespace {

Fixed wrapped_length(int64_t x, int64_t y, int64_t z) {
  const uint64_t r =
      sim_isqrt_round(static_cast<uint64_t>(x * x) + static_cast<uint64_t>(y * y) + static_cast<uint64_t>(z * z));
  return r > INT32_MAX ? INT32_MAX : static_cast<Fixed>(r);
}

FixedVec3 unit_of(int64_t x, int64_t y, int64_t z) {
  int32_t out[3];
  sim_fixed_normalize(out, x, y, z, 0x10000);
  return FixedVec3{out[0], out[1], out[2]};
}

// The raw 64-bit sum of products.
int64_t dot(const FixedVec3& a, const FixedVec3& b) {
  return int64_t{a.x} * b.x + int64_t{a.y} * b.y + int64_t{a.z} * b.z;
}

// Whether unit vector u lies outside the facing cone of the evasion.
bool outside_cone(const AiEvasion& e, const FixedVec3& u) {
  return ai_round_half_away(dot(u, e.facing), 65536) > -int64_t{e.cone_cos};
}

// The memory stamp: the target held when a candidate is taken is remembered.
void stamp_memory(AiContext& c, int32_t level) {
  AiState& ai = *c.ai;
  const int32_t target = ai_target(ai);
  if (target < 0) return;
  const uint32_t l = static_cast<uint32_t>(level + 127);
  ai.memory_steps = static_cast<int16_t>(static_cast<int32_t>(l * l * l) / 100000);
  ai.memory_target = target;
}

// The crate run is after a crate of kinds 4..6, which outweighs a hit-back.
bool crate_run_holds(const AiContext& c) {
  const AiState& ai = *c.ai;
  if (!(ai.special & 4) || ai.crate < 0 || ai.crate >= 3) return false;
  const int32_t kind = world_crate_kind(*c.world, ai.crate);
  return kind >= 4 && kind <= 6;
}

void hit_back(AiContext& c, int32_t level) {
  World& w = *c.world;
  AiState& ai = *c.ai;
  int j = 0;
  for (; j < kFighterCount; ++j) {
    if (!world_fighter_hit_recently(w, c.index, j)) continue;
    if (sim_ai_entrant_class(w, j) < 2 || sim_ai_chance(c, 10, 255)) break;
  }
  if (j == kFighterCount || !w.fighters[j].active) return;
  ai.target = j;
  const int32_t h = world_fighter_camo_active(w, j) ? (level > 10 ? level : 10) : level + 127;
  const bool doubt = !sim_ai_chance(c, h, 255) && sim_ai_entrant_class(w, c.index) <= 0;
  if (doubt || crate_run_holds(c)) {
    ai.target = -1;
    return;
  }
  ai.memory_steps = static_cast<int16_t>(static_cast<int16_t>(30 * level) / 10 + 60);
  ai.memory_target = j;
  ai.special &= ~0x1Eu;
  ai.rk_timer = 240;
  sim_ai_set_state(c, 3);
}

}  // namespace

bool sim_ai_accept_candidate(AiContext& c, int v, const SightEntry& e) {
  const AiState& ai = *c.ai;
  if (ai_abs64(e.yaw) >= ai.view_yaw_limit || ai_abs64(e.pitch) >= ai.view_pitch_limit || e.occluded) return false;
  if (!world_fighter_camo_active(*c.world, v) || (ai.flags & 2)) return true;
  if (ai.reckless_count != 0) return false;
  const int32_t level = sim_ai_level(c);
  if (e.distance <= 0x4FFFF && sim_ai_chance(c, level + 16, 99)) return true;
  for (int k = 0; k < 4; ++k)
    if (world_fighter_weapon_raising(*c.world, v, k)) return sim_ai_chance(c, level + 31, 99);
  return false;
}

void sim_ai_select_target(AiContext& c) {
  World& w = *c.world;
  AiState& ai = *c.ai;
  const FighterHud& hud = *c.hud;
  const int32_t level = sim_ai_level(c);

  ai.reckless_count = static_cast<int16_t>(ai.reckless_count - 1);
  if (ai.reckless_count < 0) {
    // Wraps as the other level sums do (a stored level may be any value).
    if (sim_ai_chance(c, static_cast<int32_t>(static_cast<uint32_t>(level) + 1u), 99))
      ai.flags |= 2u;
    else
      ai.flags &= ~2u;
    ai.reckless_count = 30;
  }

  int candidates[kFighterCount];
  int count = 0;
  const int seen = hud.seen_count < 0 ? 0 : hud.seen_count > kFighterCount ? kFighterCount : hud.seen_count;
  for (int k = 0; k < seen; ++k) {
    const int v = hud.seen[k];
    if (v < 0 || v >= kFighterCount) continue;
    if (hud.sight[v].distance <= 0x63FFFF) candidates[count++] = v;
  }

  int choice = -1;
  for (int k = 0; k < count; ++k) {
    const int v = candidates[k];
    if (w.fighters[v].seat == -1) {
      if (v != hud.reticle_target) continue;
      stamp_memory(c, level);
      choice = v;
    } else if (sim_ai_accept_candidate(c, v, hud.sight[v])) {
      stamp_memory(c, level);
      choice = v;
      break;
    }
  }
  if (choice < 0) {
    // The seated candidates again, with fresh chances. Computer fighters are
    // skipped untested, so they take no draws: one counts only as the own
    // reticle target, and the first pass already took that.
    for (int k = 0; k < count; ++k) {
      const int v = candidates[k];
      if (w.fighters[v].seat == -1 || !sim_ai_accept_candidate(c, v, hud.sight[v])) continue;
      if (choice < 0 || ai_target(ai) >= 0) {
        stamp_memory(c, level);
        choice = v;
      }
    }
  }

  if (choice >= 0) {
    ai.target = choice;
  } else if (ai.memory_steps > 0) {
    const int32_t m = ai_fighter_or_none(ai.memory_target);
    ai.target = m >= 0 && world_fighter_alive(w, m) ? m : -1;
  } else {
    ai.target = ai.memory_target = -1;
  }

  if (ai.step != 15 && ai_target(ai) < 0) hit_back(c, level);

  ai.sight_target = ai.target = ai_target(ai);
  if (ai.target >= 0) {
    const uint32_t theirs = static_cast<uint32_t>(sim_ai_angle_radians(w.fighters[ai.target].heading));
    const uint32_t own = static_cast<uint32_t>(sim_ai_angle_radians(c.fighter->heading));
    ai.behind = static_cast<int32_t>(theirs - own) < 46341 ? 3 : 0;
  }
  ai.memory_steps = static_cast<int16_t>(ai.memory_steps - 1);
}

bool sim_ai_threat_triggers(AiEvasion& e, const ThreatEntry& t, bool from_nearby) {
  AiContext& c = *e.ai;
  const FixedVec3& own = c.fighter->pos;
  const FixedVec3 u = unit_of(t.vel.x, t.vel.y, t.vel.z);
  const uint32_t twice = static_cast<uint32_t>(wrapped_length(t.vel.x, t.vel.y, t.vel.z)) * 2u;
  const int64_t reach = ai_saturate(ai_round_half_away(int64_t{static_cast<int32_t>(twice)} * 0x88000, 65536));
  const int64_t dx = int64_t{own.x} - t.pos.x, dy = int64_t{own.y} - t.pos.y, dz = int64_t{own.z} - t.pos.z;
  const Fixed gap = wrapped_length(dx, dy, dz);
  const FixedVec3 toward = unit_of(dx, dy, dz);
  bool sure;
  if (dot(u, toward) <= -0x8000) {
    // Moving away: only the evade-all mode still dodges, and not for the
    // nearby list.
    if (from_nearby || !e.evade_all) return false;
    sure = true;
  } else if (e.evade_all) {
    sure = true;
  } else {
    if (outside_cone(e, toward)) return false;
    sure = false;
  }
  if (reach + 0x18000 < gap) return false;  // cannot come within 1.5 in 17 steps
  int32_t y = 245;
  if (!sure) {
    const int64_t near = ai_round_half_away(gap, 5);
    // near x (L << 17) / 65536, exactly, kept inside 64 bits for any stored level.
    const int64_t scaled = ai_saturate(near * int64_t{e.level} * 2);
    y = static_cast<int32_t>(scaled) >> 16;
  }
  return y > 0 && sim_ai_chance(c, y, 255);
}

void sim_ai_evade(AiContext& c) {
  World& w = *c.world;
  AiState& ai = *c.ai;
  ai.camo_alarm = 0;
  ThreatListing list;
  world_list_threats(w, c.index, list);

  AiEvasion e;
  e.ai = &c;
  e.evade_all = ai.evade_all || (ai.special & 16);
  e.level = sim_ai_level(c);
  // (min(L, 45) + 15) degrees as 16.16 times the angle scale, over 2^22: the
  // same rounding as dividing the degree count's product by 64, which stays
  // inside 64 bits for any stored level.
  const int64_t half = int64_t{e.level < 45 ? e.level : 45} + 15;
  e.cone_cos = sim_cos(static_cast<Angle>(ai_round_half_away(half * 763549742, 64)));
  e.facing = sim_ai_facing(c);
  const uint32_t own_bit = 1u << c.index;

  bool go = false;
  for (int k = 0; k < list.missile_count && !go; ++k) {
    const ThreatEntry& t = list.missiles_at_me[k];
    if (t.shot < 0) continue;  // a shot outside the pool in a stored record
    if (ai.camo_always == 1) ai.camo_alarm = 1;
    go = sim_ai_threat_triggers(e, t, false);
  }
  for (int k = 0; k < list.nearby_count && !go; ++k) {
    const ThreatEntry& t = list.nearby[k];
    if (t.shot < 0 || (t.noticed_by & own_bit)) continue;
    go = sim_ai_threat_triggers(e, t, true);
  }
  const FixedVec3& own = c.fighter->pos;
  for (int k = 0; k < list.melee_count && !go; ++k) {
    const ThreatEntry& t = list.melee_near[k];
    if (t.shot < 0 || (t.noticed_by & own_bit)) continue;
    world_mark_threat_seen(w, static_cast<uint32_t>(t.shot), static_cast<uint32_t>(c.index));
    const FixedVec3 u =
        unit_of(int64_t{t.pos.x} - t.prev_pos.x, int64_t{t.pos.y} - t.prev_pos.y, int64_t{t.pos.z} - t.prev_pos.z);
    const FixedVec3 toward = unit_of(int64_t{own.x} - t.pos.x, int64_t{own.y} - t.pos.y, int64_t{own.z} - t.pos.z);
    if (dot(u, toward) <= -0x8000) continue;
    if (e.evade_all) {
      go = sim_ai_chance(c, 245, 255);
    } else {
      const int32_t level15 = static_cast<int32_t>(static_cast<uint32_t>(e.level) << 17) >> 17;
      if (outside_cone(e, toward) || level15 < 1) continue;
      go = sim_ai_chance(c, static_cast<int16_t>(2 * e.level), 255);
    }
  }
  if (!go && ai.think_count % 15 == 0) {
    for (int k = 0; k < list.beam_count && !go; ++k) {
      const ThreatEntry& t = list.beams[k];
      const int32_t owner = ai_fighter_or_none(t.owner);
      if (t.shot < 0 || owner < 0 || c.hud->aimed_at_by[owner] != 1) continue;
      const FixedVec3& from = w.fighters[owner].pos;
      const int64_t dx = int64_t{own.x} - from.x, dy = int64_t{own.y} - from.y, dz = int64_t{own.z} - from.z;
      const Fixed o = wrapped_length(dx, dy, dz);
      if (!e.evade_all && outside_cone(e, unit_of(dx, dy, dz))) continue;
      if (o >= 0x1E0001) {
        go = e.level + 60 > 0 && sim_ai_chance(c, e.level + 60, 255);
      } else {
        const int64_t near = ai_round_half_away(o, 30);
        const int32_t a = static_cast<int32_t>((near * 0x3C0000) >> 16);
        const int32_t k2 =
            static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(e.level) * 65536u) >> 16;
        go = k2 > 0 && sim_ai_chance(c, k2, 255);
      }
    }
  }
  if (!go) return;
  if (sim_random_next(w.random) & 1) {
    sim_ai_press(c, 0x20);
    sim_ai_release(c, 0x10);
  } else {
    sim_ai_release(c, 0x20);
    sim_ai_press(c, 0x10);
  }
}

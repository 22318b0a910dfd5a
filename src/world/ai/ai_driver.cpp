/*
 * Runs one computer fighter's decisions in fixed-point numbers. sim_ai_reset puts its AiState into
 * a starting state; after that sim_ai_think does the work on even steps (target, distances,
 * states, sticks, weapons) and repeats the stored input on odd ones. sim_ai_after_step keeps
 * contact flags for a later thinking pass. The random draws come from the World's shared state, so
 * their number and order have to stay the same for two runs to agree.
 */
#include "src/world/ai/ai_driver.h"

#include <cstring>

#include "src/world/ai/ai_helpers.h"
#include "src/world/ai/ai_internal.h"
#include "src/world/ai/ai_route.h"
#include "src/world/ai/ai_entrant_states.h"
#include "src/world/ai/ai_states.h"
#include "src/world/ai/ai_targeting.h"
#include "src/world/ai/ai_weapons.h"
#include "src/world/queries.h"
#include "src/world/random_table.h"
#include "src/world/world.h"

namespace {

int32_t round_div_away(int64_t n, int64_t d) { return ai_saturate(ai_round_half_away(n, d)); }

int32_t clamp32(int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v); }

Fixed saturated_root(uint64_t s) {
  const uint64_t r = sim_isqrt_round(s);
  return r > INT32_MAX ? INT32_MAX : static_cast<Fixed>(r);
}

void view_limits(AiContext& c) {
  AiState& ai = *c.ai;
  int64_t v;
  if (c.world->battle_phase == 1) {
    // The same as level 99, since 99 * 171573 = 16985727. The limits grow with level: level 50
    // gives about 120968 for yaw, while pitch is held at 102944, a cap it reaches at level 40.
    v = 16985727;
  } else if (ai.level <= 0) {
    ai.view_yaw_limit = ai.view_pitch_limit = 34315;
    return;
  } else {
    v = int64_t{ai.level} * 171573;
  }
  const int64_t w = round_div_away(v + 3397142, 99);
  ai.view_yaw_limit = clamp32(w, 34315, 205887);
  ai.view_pitch_limit = clamp32(w, 34315, 102944);
}

// Every field cleared to its reset value; the pad bytes and the last
// replayed sticks and flags keep what they held.
void clear_state(AiState& ai) {
  const AiState old = ai;
  ai = AiState{};
  std::memcpy(ai.gap_15, old.gap_15, sizeof ai.gap_15);
  std::memcpy(ai.gap_55, old.gap_55, sizeof ai.gap_55);
  for (int k = 0; k < 4; ++k) {
    std::memcpy(ai.weapons[k].gap_01, old.weapons[k].gap_01, sizeof ai.weapons[k].gap_01);
    ai.weapons[k].gap_09 = old.weapons[k].gap_09;
  }
  ai.gap_ed = old.gap_ed;
  std::memcpy(ai.gap_139, old.gap_139, sizeof ai.gap_139);
  std::memcpy(ai.gap_13d, old.gap_13d, sizeof ai.gap_13d);
  std::memcpy(ai.last_sticks, old.last_sticks, sizeof ai.last_sticks);
  ai.last_flags = old.last_flags;
  ai.target = ai.sight_target = ai.memory_target = -1;
  ai.route_current = -1;
  ai.crate = -1;
  ai.spare_word = -1;
  ai.think_state = 1;
  ai.node_kind = 3;
  ai.since_jump = 91;
  ai.recover_steps = 31;
}

Fixed scale_stick(int64_t k, Fixed v) { return clamp32(round_div_away(k * v, 65536), -0x10000, 0x10000); }

void keep_last(const Fighter& f, AiState& ai) {
  // sim_ai_think restores the sticks by these indexes, so both orders have to match.
  ai.last_flags = f.flags;
  ai.last_sticks[0] = f.move_y;
  ai.last_sticks[1] = f.turn;
  ai.last_sticks[2] = f.look_y;
  ai.last_sticks[3] = f.strafe;
}

}  // namespace

void sim_ai_reset(World& w, int i, int32_t level, int32_t profile) {
  AiContext c = sim_ai_context(w, i);
  AiState& ai = *c.ai;
  // First, because it wipes the whole state; level has to be set before view_limits reads it.
  clear_state(ai);
  ai.level = level;
  ai.profile = profile;
  ai.last_durability = world_fighter_durability(w, i);
  view_limits(c);
  constexpr int32_t kRanges[5] = {13, 18, 25, 30, 35};
  // The table keeps draws in 0..32767; an unsigned remainder keeps any
  // other value an index.
  const uint32_t r = static_cast<uint32_t>(sim_random_next(w.random));
  // A draw of 7 has remainder 2 and gives 25 * 65536, which is 25 in fixed point.
  ai.preferred_range = kRanges[r % 5] * 65536;
  sim_ai_set_fire_params(c);
  sim_ai_setup_weapons(c);
  sim_ai_set_camo_params(c);
  sim_ai_set_stat_bands(c);
  sim_ai_setup_entrant(c);
  ai.state = 1;
  ai.step = 2;
  ai.timer = sim_ai_state_timer(c, 1);
  ai.settle_timer = 120;
  ai.mode = -1;
  sim_ai_release(c, 0x37);
  sim_ai_clear_fire_requests(c);
}

uint32_t sim_ai_think(World& w, int i) {
  AiContext c = sim_ai_context(w, i);
  Fighter& f = *c.fighter;
  AiState& ai = *c.ai;
  if (w.step & 1) {
    // Odd steps repeat the last stored input without the 0x7C0C flags. last_flags itself isn't
    // changed, as this path returns before keep_last.
    f.flags = ai.last_flags & ~0x7C0Cu;
    f.move_y = ai.last_sticks[0];
    f.turn = ai.last_sticks[1];
    f.look_y = ai.last_sticks[2];
    f.strafe = ai.last_sticks[3];
    return f.flags;
  }
  const int32_t durability = world_fighter_durability(w, i);
  if (durability > 0) {
    f.flags = 0;
    sim_ai_select_target(c);
    ai.blocked = 0;
    const uint32_t contact = f.contact | ai.prev_contact;
    // The random draw is made only when 0x2 is set and neither 0x20010 bit is, so the order of
    // these tests affects the later draws.
    if (contact & 0x20010)
      ai.blocked = 1;
    else if ((contact & 0x2) && sim_random_below(w.random, 255) <= 64)
      ai.blocked = 1;
    if (ai.since_jump <= 4095) ++ai.since_jump;
    if (ai.recover_steps <= 4095) ++ai.recover_steps;
    const int32_t max = world_fighter_durability_max(w, i);
    // Five bands: 1000 of 1000 gives 5, held at 4, and 399 of 1000 gives 1. A maximum of 0 would
    // divide by zero and gets band 0.
    ai.health_band = max == 0 ? 0 : clamp32(int64_t{durability} * 5 / max, 0, 4);

    int32_t s = 6;
    if (ai.state != 6) {
      sim_ai_check_ammo(c);
      s = ai_state_of(ai);
    }
    FixedVec3 ref = f.pos;
    const int32_t target = ai_target(ai);
    // State 1 measures from the route point, other states from the target. With neither, ref stays
    // the fighter's own position and the distances are from the origin.
    const FixedVec3* from = s == 1 ? &ai.route_point : target >= 0 ? &w.fighters[target].pos : nullptr;
    if (from) {
      ref.x = static_cast<Fixed>(static_cast<uint32_t>(ref.x) - static_cast<uint32_t>(from->x));
      ref.y = static_cast<Fixed>(static_cast<uint32_t>(ref.y) - static_cast<uint32_t>(from->y));
      ref.z = static_cast<Fixed>(static_cast<uint32_t>(ref.z) - static_cast<uint32_t>(from->z));
    }
    // Each square is at most 2^62, so the sum of three fits 64 unsigned bits; its root can still
    // pass INT32_MAX, which saturated_root caps.
    const uint64_t xx = static_cast<uint64_t>(int64_t{ref.x} * ref.x);
    const uint64_t yy = static_cast<uint64_t>(int64_t{ref.y} * ref.y);
    const uint64_t zz = static_cast<uint64_t>(int64_t{ref.z} * ref.z);
    ai.dist = saturated_root(xx + yy + zz);
    ai.flat_dist = saturated_root(xx + zz);
    ai.think_state = s;

    world_fighter_clear_raising(w, i);
    sim_ai_release(c, 0x4000);
    const int16_t held = ai.hold_count;
    ai.hold_count = static_cast<int16_t>(held + 1);
    if (held >= 151) ai.spare_word = -1;

    sim_ai_run_states(c);
    sim_ai_camouflage(c);
    if (ai.step != 15) sim_ai_pick_special(c);
    sim_ai_evade(c);

    // Phase 1 uses 227 * 65536, the value of level 99. Over 99 this gives 1.0 at level -29, so
    // sticks are scaled down only below that: level -64 gives 64/99, about 0.65, and 0.5 is the
    // least.
    const int64_t l = w.battle_phase == 1 ? int64_t{0xE30000} : (int64_t{ai.level} + 128) * 65536;
    int64_t k = round_div_away(l, 99);
    if (k < 0x8001) k = 0x8000;
    if (k > 0x10000) k = 0x10000;
    f.move_y = scale_stick(k, ai.move_y);
    f.turn = scale_stick(k, ai.turn);
    f.look_y = scale_stick(k, ai.look_y);
    f.strafe = scale_stick(k, ai.strafe);

    sim_ai_fire_weapons(c);
    ai.last_durability = durability;
    ai.node_kind = sim_ai_node_kind(c);
    ai.settle_timer = static_cast<int16_t>(ai.settle_timer - 1);
    ai.think_count = static_cast<int32_t>(static_cast<uint32_t>(ai.think_count) + 1);
  }
  keep_last(f, ai);
  return f.flags;
}

void sim_ai_after_step(World& w, int i) {
  if ((w.step & 1) == 0) w.ai[i].prev_contact = w.fighters[i].contact;
}

const char* sim_ai_step_name(uint32_t s) {
  static const char* const kNames[31] = {
      "stand_fire",    "stand_fire_upd", "route",        "route_upd",   "pause2",     "pause2_upd",   "combat",
      "combat_upd",    "lost_target",    "search_upd",   "pause4",      "pause4_upd", "back_off",     "back_off_upd",
      "wander",        "wander_upd",     "ram_start",    "ram_jump",    "ram_coast",  "crate_start",  "crate",
      "rk_aim",        "rk_aim_upd",     "rk_hold",      "rk_hold_upd", "rk_route",   "rk_route_upd", "rk_attack",
      "rk_attack_upd", "rk_strafe",      "rk_strafe_upd"};
  // The number is the index, so the step 2 set by sim_ai_reset is route.
  return s <= 30 ? kNames[s] : "?";
}
